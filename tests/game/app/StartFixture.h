#pragma once
// The Start menu over the shipped configuration and the generated asset set,
// from a fresh data directory (no save yet: a new player), with a platform
// side that records the back key and names the version "2.5.1". The wall
// clock stands at 2024-06-15 12:00 local time.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/media/Audio.h"
#include "engine/platform/FileUtils.h"
#include "engine/ui/Menu.h"
#include "game/app/SceneFlow.h"
#include "game/app/Start.h"
#include "game/battle/GameMain.h"
#include "game/dialogs/DialogLayer.h"
#include "game/net/Platform.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"
#include "game/tutorial/HelpGame.h"
#include "tests/support/GameFiles.h"
#include "tests/support/Harness.h"

class RecordingPlatform : public Platform {
public:
    std::string getMyUUID() override { return "uuid"; }
    std::string getVercode() override { return "20501"; }
    std::string getMMChannel() override { return "test"; }
    std::string getNickName() override { return "tester"; }
    std::string getUserId() override { return "user"; }
    std::string getVerName() override { return "2.5.1"; }
    void sendCollection(int, const std::string&, const std::string&, const std::string&) override {}
    void backButton() override { ++backs; }
    int backs = 0;
};

class StartMenuTest : public kf::test::SceneTest {
protected:
    static constexpr const char* kClick = "soundnew/BigButtonClick.ogg";
    // Where the buttons are on the screen.
    static constexpr kf::Vec2 kStartAt{400, 84}, kRankingAt{33, 80}, kRouletteAt{759, 240}, kAboutAt{764, 80},
        kMusicAt{764, 444};

    void SetUp() override
    {
        files_.emplace("kf-start");
        dir_ = files_->dir();
        kf::Audio::getInstance()->reset();
        auto recording = std::make_unique<RecordingPlatform>();
        platform = recording.get();
        Platform::install(std::move(recording));
        setLocalTime(2024, 6, 15);
    }

    void TearDown() override
    {
        SceneTest::TearDown();  // the scene ends while the game state still exists
        SceneFlow::setStartScene(nullptr);
        SceneFlow::setUpgradeScene(nullptr);
        SceneFlow::setBattleScene(nullptr);
        Platform::install(nullptr);
        kf::Audio* audio = kf::Audio::getInstance();
        audio->reset();
        audio->setMusicVolume(1);
        audio->setEffectsVolume(1);
        files_.reset();
    }

    // Writes a save record made from the default one by `edit`, as if an
    // earlier run had left it; the next Start menu loads it.
    void writeSave(const std::function<void(Data&)>& edit)
    {
        iniHelper::getInstance();
        edit(*Data::getInstance());
        ASSERT_TRUE(Data::getInstance()->M2F());
        Data::resetForTests();
        iniHelper::resetForTests();
    }
    // A returning player: the cartoon seen, at `stage`, signed in on
    // `signedIn` (yyyymmdd).
    void writeReturningPlayer(int stage, int signedIn = 19000101)
    {
        writeSave([&](Data& d) {
            d.stage = stage;
            d.cartoonSeen = 1;
            d.lastSignInDate = signedIn;
        });
    }
    // The game state as the next start of the game would load it (after the
    // scene has ended).
    Data* reload()
    {
        Data::resetForTests();
        iniHelper::resetForTests();
        iniHelper::getInstance();
        return Data::getInstance();
    }
    std::string savePath() const { return dir_ + "/data/rec.qel"; }
    bool saved() const { return std::filesystem::exists(savePath()); }

    void openStartMenu()
    {
        kf::Ref<kf::Scene> scene = Start::scene();
        ASSERT_TRUE(scene);
        runScene(scene);
        ASSERT_NE(start(), nullptr);
    }

    template <class T>
    T* layer() const
    {
        if (!getRunningScene()) return nullptr;
        for (auto& c : getRunningScene()->getChildren())
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    Start* start() const { return layer<Start>(); }
    // "start", "battle" or "other": what the running scene is.
    std::string kind() const
    {
        if (layer<Start>()) return "start";
        if (layer<GameMain>()) return "battle";
        return "other";
    }
    DialogLayer* dialogs() const { return layer<DialogLayer>(); }
    HelpGame* lesson() const { return start() ? start()->helpGame.get() : nullptr; }

    // Times of the intro, in seconds from initUI.
    static constexpr double kButtonsIn = 6.0;     // the buttons have faded in
    static constexpr double kLessonTakes = 6.55;  // the lesson takes touches

    // Sound effect 1 started since the last call.
    int clicks()
    {
        int n = 0;
        for (const std::string& f : kf::Audio::getInstance()->getEffectsStarted())
            if (f == kClick) ++n;
        kf::Audio::getInstance()->clearEffectsStarted();
        return n;
    }

    std::optional<kf::test::GameFiles> files_;
    std::string dir_;
    RecordingPlatform* platform = nullptr;
};
