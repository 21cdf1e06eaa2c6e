// Sound by number: the effect table, the two music tracks and the switch.
#include "engine/media/Audio.h"
#include "engine/platform/FileUtils.h"
#include "game/state/Data.h"
#include "tests/support/Harness.h"

class Sound : public kf::test::SceneTest {
protected:
    void SetUp() override
    {
        kf::Audio::getInstance()->reset();
        Data::resetForTests();
    }
    void TearDown() override
    {
        kf::Audio::getInstance()->reset();
        kf::Audio::getInstance()->setMusicVolume(1);
        kf::Audio::getInstance()->setEffectsVolume(1);
        SceneTest::TearDown();
    }
    // Data without loading any file: sound needs none.
    Data* data() { return Data::getInstance(); }
};

TEST_F(Sound, EffectsByNumber)
{
    struct Case {
        int n;
        const char* file;
    };
    const Case cases[] = {
        {1, "soundnew/BigButtonClick.ogg"},
        {2, "soundnew/itemcannotuse.ogg"},
        {12, "soundnew/OrcBurrowBattleStationsWhat1.ogg"},
        {13, "soundnew/ZigguratMissileLaunch1.ogg"},
        {20, "soundnew/BlizzardTarget2.ogg"},
        {21, "soundnew/LightningBolt.ogg"},
        {22, "soundnew/LightningShieldTarget.ogg"},
        {23, "soundnew/LightningShieldTarget.ogg"},
        {26, "soundnew/QuestFailed.ogg"},
        {28, "soundnew/QuestFailed.ogg"},
        {30, "soundnew/ManaPotion.ogg"},
        {38, "soundnew/FreezingBreathTarget1.ogg"},
        {41, "soundnew/ReviveHuman.ogg"},
    };
    for (const auto& c : cases) {
        kf::Audio::getInstance()->reset();
        data()->playEffect(c.n);
        EXPECT_EQ(kf::Audio::getInstance()->getEffectsStarted(), (std::vector<std::string>{c.file})) << c.n;
    }
    kf::Audio::getInstance()->reset();
    for (int n : {0, 42, -1, 1000}) data()->playEffect(n);
    EXPECT_TRUE(kf::Audio::getInstance()->getEffectsStarted().empty());
    // Every number 1..41 names a file in the sound folder.
    for (int n = 1; n <= 41; ++n) data()->playEffect(n);
    ASSERT_EQ(kf::Audio::getInstance()->getEffectsStarted().size(), 41u);
    for (const auto& f : kf::Audio::getInstance()->getEffectsStarted())
        EXPECT_EQ(f.rfind("soundnew/", 0), 0u) << f;
}

TEST_F(Sound, FirstMusicKeepsPlaying)
{
    kf::Audio* audio = kf::Audio::getInstance();
    data()->playMusic(1);
    EXPECT_EQ(audio->getCurrentMusic(), "soundnew/OrcX1.mp3");
    EXPECT_TRUE(audio->isCurrentMusicLooping());
    data()->playMusic(0);  // the battle's request changes nothing
    EXPECT_EQ(audio->getCurrentMusic(), "soundnew/OrcX1.mp3");
    audio->reset();
    data()->playMusic(0);
    EXPECT_EQ(audio->getCurrentMusic(), "soundnew/main1.mp3");
    audio->reset();
    data()->playMusic(7);
    EXPECT_EQ(audio->getCurrentMusic(), "soundnew/OrcX1.mp3");
}

TEST_F(Sound, SwitchSetsBothVolumesAndEffectsStillStart)
{
    kf::Audio* audio = kf::Audio::getInstance();
    data()->playMusic(1);
    data()->setSoundOn(false);
    EXPECT_EQ(audio->getMusicVolume(), 0.0f);
    EXPECT_EQ(audio->getEffectsVolume(), 0.0f);
    data()->playEffect(1);
    EXPECT_EQ(audio->getEffectsStarted().size(), 1u);  // started, silently
    data()->setSoundOn(true);
    EXPECT_EQ(audio->getMusicVolume(), 1.0f);
    EXPECT_EQ(audio->getEffectsVolume(), 1.0f);
    EXPECT_TRUE(audio->isMusicPlaying());  // not restarted
    EXPECT_EQ(audio->getCurrentMusic(), "soundnew/OrcX1.mp3");
}

TEST_F(Sound, EffectsAreDecodedBeforePlay)
{
    // A battle decodes the whole table when it is built, so that no effect is
    // decoded in the middle of play; playing then starts what was decoded.
    auto* files = kf::FileUtils::getInstance();
    const std::vector<std::string> saved = files->getSearchPaths();
    files->setSearchPaths({KF_GENERATED_ASSETS, KF_SOURCE_ASSETS});
    kf::Audio* audio = kf::Audio::getInstance();
    audio->shutdown();  // forgets the files earlier tests could not find
    if (!audio->isDeviceOpen()) {
        files->setSearchPaths(saved);
        GTEST_SKIP() << "no audio device";
    }
    data()->preloadEffects();
    EXPECT_TRUE(audio->getEffectsStarted().empty());
    // Nothing can be found from here on: what plays was decoded before.
    files->setSearchPaths({});
    for (int n = 1; n <= 41; ++n) {
        audio->reset();
        data()->playEffect(n);
        ASSERT_EQ(audio->getEffectsStarted().size(), 1u);
        EXPECT_TRUE(audio->isEffectLoaded(audio->getEffectsStarted()[0])) << n;
    }
    files->setSearchPaths(saved);
}
