#pragma once
// A real battle scene (GameMain::scene(): the battle, its QTE layer, dialog
// layer and tutorial layer) over the shipped configuration and the generated
// asset set, with a fresh default save in a private writable directory. The
// spawn schedule is stopped, so the field stays empty unless a test fills it.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/media/Armature.h"
#include "engine/media/Audio.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/Texture.h"
#include "engine/ui/Menu.h"
#include "game/app/SceneFlow.h"
#include "game/battle/GameMain.h"
#include "game/dialogs/DialogLayer.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"
#include "game/tutorial/HelpLayer.h"
#include "tests/game/dialogs/DialogFixture.h"
#include "tests/support/Harness.h"

class BattleDialogTest : public kf::test::SceneTest {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kf-battle-dialogs-XXXXXX";
        dir_ = mkdtemp(tmpl);
        kf::FileUtils* files = kf::FileUtils::getInstance();
        savedPaths_ = files->getSearchPaths();
        files->setSearchPaths({KF_GENERATED_ASSETS, KF_SOURCE_ASSETS});
        files->setWritablePath(dir_ + "/data");
        iniHelper::setConfigFileName(std::string(KF_SOURCE_ASSETS) + "/globalconfig.qel");
        Data::resetForTests();
        iniHelper::resetForTests();
        iniHelper::getInstance();  // the shipped configuration and the default record
        data = Data::getInstance();
        // What the Start menu loads for every battle.
        kf::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("b.plist");
        kf::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("magic.plist");
        kf::Audio::getInstance()->reset();
    }

    void TearDown() override
    {
        SceneTest::TearDown();  // the scene ends while the game state still exists
        SceneFlow::setStartScene(nullptr);
        SceneFlow::setUpgradeScene(nullptr);
        SceneFlow::setBattleScene(nullptr);
        Data::resetForTests();
        iniHelper::resetForTests();
        iniHelper::setConfigFileName("globalconfig.qel");
        kf::FileUtils::getInstance()->setSearchPaths(savedPaths_);
        std::filesystem::remove_all(dir_);
    }

    // Runs a new battle scene of `stage`; the story is taken as seen unless
    // said otherwise.
    void startBattle(int stage, bool storySeen = true)
    {
        data->stage = stage;
        data->battleStorySeen = storySeen ? 1 : 0;
        kf::Ref<kf::Scene> scene = GameMain::scene();
        ASSERT_TRUE(scene);
        runScene(scene);
        game = childOf<GameMain>(scene.get());
        dialog = childOf<DialogLayer>(scene.get());
        ASSERT_NE(game, nullptr);
        ASSERT_NE(dialog, nullptr);
        game->unschedule(&GameMain::updateEnemy);
    }

    // The battle pauses itself before it opens a dialog.
    void pauseBattle() { game->onExit(); }

    template <class T>
    static T* childOf(kf::Node* scene)
    {
        for (auto& c : scene->getChildren())
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }

    // The picture of a button (its normal picture).
    static std::string buttonPicture(kf::Node* item)
    {
        auto* button = dynamic_cast<kf::MenuItemSprite*>(item);
        return button ? pictureOf(button->getNormalImage()) : "";
    }
    // The direct child of `parent` showing `name`, or null.
    static kf::Node* childShowing(kf::Node* parent, const std::string& name)
    {
        if (!parent) return nullptr;
        for (auto& c : parent->getChildren())
            if (pictureOf(c.get()) == name) return c.get();
        return nullptr;
    }
    static std::string text(kf::Node* node)
    {
        auto* label = dynamic_cast<kf::Label*>(node);
        return label ? label->getString() : "<no label>";
    }

    std::string savePath() const { return dir_ + "/data/rec.qel"; }
    bool saved() const { return std::filesystem::exists(savePath()); }
    std::string savedText() const
    {
        std::ifstream in(savePath(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string dir_;
    std::vector<std::string> savedPaths_;
    Data* data = nullptr;
    GameMain* game = nullptr;
    DialogLayer* dialog = nullptr;
};
