// Audio through SDL2_mixer on the dummy driver: what was asked for is
// recorded, real files really start, bad files are skipped, and everything
// keeps working without a device.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/media/Audio.h"
#include "engine/platform/FileUtils.h"
#include "tests/support/Harness.h"

namespace fs = std::filesystem;

namespace {

// A mono 16-bit WAV of a sine tone.
void writeWav(const std::string& path, double seconds)
{
    const uint32_t rate = 22050;
    const auto n = static_cast<uint32_t>(seconds * rate);
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f << "RIFF";
    u32(36 + n * 2);
    f << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f << "data";
    u32(n * 2);
    for (uint32_t i = 0; i < n; ++i)
        u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.06))));
}

class AudioTest : public kf::test::SceneTest {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kf_audio_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        fs::create_directories(root_ + "/soundnew");
        writeWav(root_ + "/soundnew/click.wav", 1.0);
        writeWav(root_ + "/soundnew/short.wav", 0.05);
        std::ofstream(root_ + "/soundnew/broken.ogg") << "this is not a sound";
        saved_ = kf::FileUtils::getInstance()->getSearchPaths();
        kf::FileUtils::getInstance()->setSearchPaths({root_});
        audio()->reset();
        audio()->setMusicVolume(1);
        audio()->setEffectsVolume(1);
    }
    void TearDown() override
    {
        audio()->reset();
        kf::FileUtils::getInstance()->setSearchPaths(saved_);
        fs::remove_all(root_);
        SceneTest::TearDown();
    }
    static kf::Audio* audio() { return kf::Audio::getInstance(); }
    std::string root_;
    std::vector<std::string> saved_;
};

TEST_F(AudioTest, EffectsAreRecordedAndReallyStartEvenAtVolumeZero)
{
    ASSERT_TRUE(audio()->isDeviceOpen()) << "the dummy driver opens";
    Mix_HaltChannel(-1);
    audio()->setEffectsVolume(0);
    audio()->playEffect("soundnew/click.wav");
    EXPECT_EQ(Mix_Playing(-1), 1);  // started, silently
    audio()->setEffectsVolume(1);
    audio()->playEffect("soundnew/click.wav");
    EXPECT_EQ(Mix_Playing(-1), 2);
    EXPECT_EQ(audio()->getEffectsStarted(),
              (std::vector<std::string>{"soundnew/click.wav", "soundnew/click.wav"}));
    Mix_HaltChannel(-1);
}

TEST_F(AudioTest, EffectRecordKeepsTheLatestRequestsAndCountsAll)
{
    const size_t cap = kf::Audio::kEffectRecordSize;
    const size_t n = cap + 44;
    auto name = [](size_t i) { return "soundnew/e" + std::to_string(i) + ".ogg"; };
    for (size_t i = 0; i < n; ++i) audio()->playEffect(name(i));
    const std::vector<std::string> rec = audio()->getEffectsStarted();
    ASSERT_EQ(rec.size(), cap);
    for (size_t i = 0; i < cap; ++i) ASSERT_EQ(rec[i], name(n - cap + i)) << i;
    EXPECT_EQ(audio()->getEffectsStartedCount(), n);

    // Clearing the effects leaves the music alone.
    audio()->playMusic("soundnew/click.wav");
    audio()->clearEffectsStarted();
    EXPECT_TRUE(audio()->getEffectsStarted().empty());
    EXPECT_EQ(audio()->getEffectsStartedCount(), 0u);
    EXPECT_TRUE(audio()->isMusicPlaying());
    EXPECT_EQ(audio()->getCurrentMusic(), "soundnew/click.wav");
    audio()->playEffect("soundnew/click.wav");
    EXPECT_EQ(audio()->getEffectsStarted(), (std::vector<std::string>{"soundnew/click.wav"}));
    EXPECT_EQ(audio()->getEffectsStartedCount(), 1u);
    Mix_HaltChannel(-1);
}

TEST_F(AudioTest, MissingAndBrokenFilesAreLoggedOnceAndSkipped)
{
    for (int i = 0; i < 3; ++i) {
        audio()->playEffect("soundnew/nothere.ogg");
        audio()->playEffect("soundnew/broken.ogg");
    }
    EXPECT_EQ(logCount("soundnew/nothere.ogg"), 1u);
    EXPECT_EQ(logCount("soundnew/broken.ogg"), 1u);
    EXPECT_EQ(audio()->getEffectsStarted().size(), 6u);  // the requests are still recorded
    EXPECT_EQ(Mix_Playing(-1), 0);

    // Music from a missing file: the request stands (the game asks "is music
    // playing" to avoid restarting it), nothing is heard.
    audio()->playMusic("soundnew/nothere.mp3");
    EXPECT_TRUE(audio()->isMusicPlaying());
    EXPECT_EQ(audio()->getCurrentMusic(), "soundnew/nothere.mp3");
}

TEST_F(AudioTest, MusicPlaysPausesResumesAndStops)
{
    audio()->preloadMusic("soundnew/click.wav");
    EXPECT_FALSE(audio()->isMusicPlaying());
    audio()->playMusic("soundnew/click.wav");
    EXPECT_TRUE(audio()->isMusicPlaying());
    EXPECT_TRUE(audio()->isCurrentMusicLooping());
    EXPECT_TRUE(Mix_PlayingMusic());

    audio()->pauseMusic();
    EXPECT_FALSE(audio()->isMusicPlaying());
    EXPECT_TRUE(audio()->isMusicPaused());
    EXPECT_TRUE(Mix_PausedMusic());
    audio()->resumeMusic();
    EXPECT_TRUE(audio()->isMusicPlaying());
    EXPECT_FALSE(Mix_PausedMusic());

    // Resuming what is not paused changes nothing.
    audio()->resumeMusic();
    EXPECT_TRUE(audio()->isMusicPlaying());

    // A track started while paused plays, not paused.
    audio()->pauseMusic();
    audio()->playMusic("soundnew/short.wav");
    EXPECT_TRUE(audio()->isMusicPlaying());
    EXPECT_FALSE(audio()->isMusicPaused());
    EXPECT_FALSE(Mix_PausedMusic());
    EXPECT_TRUE(Mix_PlayingMusic());

    audio()->stopMusic();
    EXPECT_FALSE(audio()->isMusicPlaying());
    EXPECT_FALSE(Mix_PlayingMusic());
    EXPECT_EQ(audio()->getCurrentMusic(), "soundnew/short.wav");
}

TEST_F(AudioTest, ATrackPlayedOnceEnds)
{
    audio()->playMusic("soundnew/short.wav", false);
    EXPECT_TRUE(audio()->isMusicPlaying());
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ended = !audio()->isMusicPlaying();
    }
    EXPECT_TRUE(ended);
    // A looping one does not.
    audio()->playMusic("soundnew/short.wav", true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(audio()->isMusicPlaying());
}

TEST_F(AudioTest, VolumesAreClampedAndReachTheMixer)
{
    ASSERT_TRUE(audio()->isDeviceOpen());
    struct Case {
        float set, want;
        int mixer;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 64}, {2, 1, MIX_MAX_VOLUME}, {-1, 0, 0}, {NAN, 0, 0}, {1, 1, MIX_MAX_VOLUME}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        audio()->setMusicVolume(c.set);
        audio()->setEffectsVolume(c.set);
        EXPECT_EQ(audio()->getMusicVolume(), c.want);
        EXPECT_EQ(audio()->getEffectsVolume(), c.want);
        EXPECT_EQ(Mix_VolumeMusic(-1), c.mixer);
        EXPECT_EQ(Mix_Volume(0, -1), c.mixer);
    }
}

// The player's gains multiply the game's volumes; the game's switch (1 or
// 0) still reads back as the game set it.
TEST_F(AudioTest, GainsMultiplyTheGamesVolumes)
{
    ASSERT_TRUE(audio()->isDeviceOpen());
    audio()->setGains(0.5f, 0.25f);
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);
    EXPECT_EQ(Mix_Volume(0, -1), 32);
    audio()->setMusicVolume(0);
    audio()->setEffectsVolume(0);
    EXPECT_EQ(Mix_VolumeMusic(-1), 0);
    EXPECT_EQ(Mix_Volume(0, -1), 0);
    audio()->setMusicVolume(1);
    audio()->setEffectsVolume(1);
    EXPECT_EQ(audio()->getMusicVolume(), 1);
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);
    Mix_HaltChannel(-1);
    audio()->playEffect("soundnew/click.wav");
    EXPECT_EQ(Mix_Volume(0, -1), 32);  // the channel it started on
    audio()->setGains(2, NAN);         // clamped
    EXPECT_EQ(audio()->getMusicGain(), 1);
    EXPECT_EQ(audio()->getEffectsGain(), 0);
    audio()->setGains(1, 1);
    Mix_HaltChannel(-1);
}

// A lost device is opened again and the music goes on as it was: playing
// from the start, or paused; effects are decoded again for the new device.
TEST_F(AudioTest, ALostDeviceIsOpenedAgainWithTheMusicAsItWas)
{
    audio()->setGains(0.5f, 1);
    audio()->playMusic("soundnew/click.wav");
    audio()->playEffect("soundnew/click.wav");
    audio()->deviceLost();
    EXPECT_EQ(logCount("audio device lost"), 1u);
    ASSERT_TRUE(audio()->isDeviceOpen());
    EXPECT_TRUE(Mix_PlayingMusic());
    EXPECT_FALSE(Mix_PausedMusic());
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);  // the gain is applied to the new device
    Mix_HaltChannel(-1);
    audio()->playEffect("soundnew/click.wav");
    EXPECT_EQ(Mix_Playing(-1), 1);

    audio()->pauseMusic();
    audio()->deviceLost();
    EXPECT_TRUE(audio()->isMusicPaused());
    EXPECT_TRUE(Mix_PlayingMusic());
    EXPECT_TRUE(Mix_PausedMusic());
    audio()->resumeMusic();
    EXPECT_FALSE(Mix_PausedMusic());

    // Stopped music stays stopped.
    audio()->stopMusic();
    audio()->deviceLost();
    EXPECT_FALSE(Mix_PlayingMusic());
    audio()->setGains(1, 1);
    Mix_HaltChannel(-1);
}

// Without any device the game goes on silent; a device that appears later
// is opened and the music asked for meanwhile starts.
TEST_F(AudioTest, ADeviceAddedLaterIsOpenedAndTheMusicStarts)
{
    audio()->shutdown();
    const char* old = std::getenv("SDL_AUDIODRIVER");
    std::string saved = old ? old : "";
    ::setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    audio()->playMusic("soundnew/click.wav");
    EXPECT_FALSE(audio()->isDeviceOpen());
    audio()->deviceAdded();  // still nothing to open
    EXPECT_FALSE(audio()->isDeviceOpen());
    if (old)
        ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        ::unsetenv("SDL_AUDIODRIVER");
    audio()->deviceAdded();
    ASSERT_TRUE(audio()->isDeviceOpen());
    EXPECT_TRUE(Mix_PlayingMusic());
    EXPECT_TRUE(audio()->isMusicPlaying());
    audio()->deviceAdded();  // one open already: nothing changes
    EXPECT_TRUE(Mix_PlayingMusic());
}

TEST_F(AudioTest, WithoutADeviceEverythingIsRecordedAndLoggedOnce)
{
    audio()->shutdown();
    const char* old = std::getenv("SDL_AUDIODRIVER");
    std::string saved = old ? old : "";
    ::setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    clearLog();

    audio()->playEffect("soundnew/click.wav");
    audio()->playEffect("soundnew/click.wav");
    audio()->setMusicVolume(0);
    audio()->playMusic("soundnew/click.wav");
    EXPECT_FALSE(audio()->isDeviceOpen());
    EXPECT_EQ(logCount("audio unavailable"), 1u);
    EXPECT_EQ(audio()->getEffectsStarted().size(), 2u);
    EXPECT_TRUE(audio()->isMusicPlaying());
    audio()->pauseMusic();
    EXPECT_FALSE(audio()->isMusicPlaying());
    audio()->resumeMusic();
    EXPECT_TRUE(audio()->isMusicPlaying());
    EXPECT_EQ(audio()->getMusicVolume(), 0);

    // Back to the dummy driver for the other tests.
    if (old)
        ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        ::unsetenv("SDL_AUDIODRIVER");
    audio()->shutdown();
}

}  // namespace
