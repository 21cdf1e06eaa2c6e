#pragma once
// A running scene with a DialogLayer over a fresh game state (six heroes, an
// empty 42-slot bag, no coins or crystals) in a private writable directory.
// Below the dialog layer sit a button that counts its presses and a layer
// that records every touch that falls through to it.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/media/Audio.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/ui/Menu.h"
#include "game/dialogs/DialogLayer.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"
#include "tests/support/Harness.h"

// The picture file a sprite shows ("" for anything else).
inline std::string pictureOf(kf::Node* node)
{
    auto* sprite = dynamic_cast<kf::Sprite*>(node);
    return sprite && sprite->getTexture() ? sprite->getTexture()->getName() : "";
}

// The node's box in window points, as drawn at its current position and
// scale (no rotation).
inline kf::Rect windowBox(kf::Node* n)
{
    const kf::Size cs = n->getContentSize();
    const kf::Vec2 a = n->convertToWorldSpace({0, 0});
    const kf::Vec2 b = n->convertToWorldSpace({cs.width, cs.height});
    return kf::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

// The sound files started since the last call (the record is cleared).
inline std::vector<std::string> takeEffects()
{
    std::vector<std::string> started = kf::Audio::getInstance()->getEffectsStarted();
    kf::Audio::getInstance()->reset();
    return started;
}
// The file of sound effect n; clears the record.
inline std::string effectFile(int n)
{
    takeEffects();
    Data::getInstance()->playEffect(n);
    std::vector<std::string> played = takeEffects();
    return played.size() == 1 ? played.front() : "";
}

// Receives dialog buttons the way a scene does.
class ButtonLog : public kf::Node {
public:
    static kf::Ref<ButtonLog> create() { return kf::makeInit<ButtonLog>(); }
    void onOk(kf::Object* sender)
    {
        ++ok;
        if (then) then(sender);
    }
    void onCancel(kf::Object* sender)
    {
        ++cancel;
        if (then) then(sender);
    }
    int ok = 0, cancel = 0;
    std::function<void(kf::Object*)> then;
};

class DialogTest : public kf::test::SceneTest {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kf-dialogs-XXXXXX";
        dir_ = mkdtemp(tmpl);
        kf::FileUtils::getInstance()->setWritablePath(dir_ + "/data");
        iniHelper::setConfigFileName(dir_ + "/none.qel");
        Data::resetForTests();
        iniHelper::resetForTests();
        iniHelper::getInstance();  // loads (nothing) now, so saving later reloads nothing
        data = Data::getInstance();
        data->coins = 0;
        data->crystals = 0;
        data->bag.assign(42, {-1, 0});
        data->heroTable.clear();
        for (int i = 0; i < 6; ++i) data->heroTable.push_back(ConfigRow{std::to_string(i), "hero"});

        kf::Ref<kf::Scene> scene = kf::Scene::create();
        below = kf::test::RecordingLayer::create();
        scene->addChild(below, 0);
        addButtonBelow(scene.get(), {60, 40}, {60, 440});
        kf::Ref<DialogLayer> layer = DialogLayer::create();
        dialog = layer.get();
        scene->addChild(layer, 2);
        runScene(scene);
        answers = ButtonLog::create();
        kf::Audio::getInstance()->reset();
    }

    void TearDown() override
    {
        SceneTest::TearDown();  // the scene ends while the game state still exists
        below = nullptr;
        answers = nullptr;
        Data::resetForTests();
        iniHelper::resetForTests();
        iniHelper::setConfigFileName("globalconfig.qel");
        std::filesystem::remove_all(dir_);
    }

    // Steps frames until pred holds (true) or maxSeconds have passed (false).
    bool advanceUntil(const std::function<bool()>& pred, double maxSeconds = 10)
    {
        for (int i = 0; i < static_cast<int>(maxSeconds * 60); ++i) {
            if (pred()) return true;
            step();
        }
        return pred();
    }

    // A full-window button under the dialog layer whose menu registers now,
    // after the dialog opened (as a scene's main layer does when it enters
    // the stage again). Equal-priority menus may be served oldest or newest
    // first; a blocking dialog must hold off both this one and the one
    // registered before it.
    void addLateButton() { addButtonBelow(dialog->getParent(), {800, 480}, {400, 240}); }

    // A button counted in belowPresses, in its own ordinary menu at z-order 1
    // of the scene (under the dialog layer).
    void addButtonBelow(kf::Node* scene, kf::Size size, kf::Vec2 at)
    {
        kf::Ref<kf::MenuItem> button =
            kf::MenuItem::create(kf::MenuCallback::fromFunction([this](kf::Object*) { ++belowPresses; }));
        button->setContentSize(size);
        button->setPosition(at);
        kf::Ref<kf::Menu> menu = kf::Menu::create();
        menu->setPosition(0, 0);
        menu->addChild(button);
        scene->addChild(menu, 1);
    }

    std::string savePath() const { return dir_ + "/data/rec.qel"; }

    std::string dir_;
    Data* data = nullptr;
    DialogLayer* dialog = nullptr;
    kf::Ref<kf::test::RecordingLayer> below;
    int belowPresses = 0;
    kf::Ref<ButtonLog> answers;
};
