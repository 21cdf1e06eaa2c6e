// Sound files cut short: the Ogg and MP3 framing tells a whole file from a
// damaged one, and the audio logs a damaged file once and plays what it has.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/media/Audio.h"
#include "engine/platform/FileUtils.h"
#include "tests/support/Harness.h"

namespace {

// The whole file ("" when it cannot be read).
std::string fileBytes(const std::string& path)
{
    return kf::FileUtils::getInstance()->getFileData(path);
}

std::string generated(const std::string& name)
{
    return fileBytes(std::string(KF_GENERATED_ASSETS) + "/" + name);
}

}  // namespace

TEST(SoundFile, FramingTellsWholeFromCutShort)
{
    const std::string mp3 = generated("soundnew/main1.mp3");
    const std::string ogg = generated("soundnew/BigButtonClick.ogg");
    // A file that could not be read comes back as "" and stops here. The cuts below also need the
    // length: substr(200) throws on a string shorter than 200 bytes.
    ASSERT_GT(mp3.size(), 10000u);
    ASSERT_GT(ogg.size(), 1000u);
    // Cut exactly before its last page: every page whole, the end missing.
    const std::string oggWithoutEnd = ogg.substr(0, ogg.rfind("OggS"));
    struct Case {
        const char* what;
        std::string bytes;
        const char* problem;  // "" when whole
    };
    // The expected texts are fragments, as the frame or page number depends on the asset. The cut
    // past 600 keeps the 0xFF it finds and one byte more: with 0xFF at 612, 614 bytes remain. MP3
    // frame headers begin with 0xFF and are four bytes long, so even a cut inside a header must be
    // noticed. The seven bytes of "garbage" push the later Ogg pages away from where the page
    // lengths place them.
    const Case cases[] = {
        {"whole MP3", mp3, ""},
        {"whole second MP3", generated("soundnew/OrcX1.mp3"), ""},
        {"whole Ogg", ogg, ""},
        {"MP3 cut in half", mp3.substr(0, mp3.size() / 2 + 7), "cut short in frame"},
        {"MP3 cut in its first frame", mp3.substr(0, 100), "cut short in frame 1"},
        {"MP3 cut at some byte past 600", mp3.substr(0, mp3.find('\xFF', 600) + 2), "cut short"},
        {"Ogg cut inside a page", ogg.substr(0, ogg.size() * 2 / 3), "cut short in page"},
        {"Ogg without its last page", oggWithoutEnd, "no end-of-stream page"},
        {"Ogg with something else inside", ogg.substr(0, 200) + "garbage" + ogg.substr(200), "no Ogg page"},
        {"a WAV, not looked at", "RIFF....WAVEfmt ", ""},
    };
    for (const auto& c : cases) {
        std::string p = kf::soundFileProblem(c.bytes);
        // A whole file needs an exact comparison: find("") matches at position 0 of any string, so
        // the fragment search would pass whatever was reported.
        if (*c.problem == '\0')
            EXPECT_EQ(p, "") << c.what;
        else
            EXPECT_NE(p.find(c.problem), std::string::npos) << c.what << ": \"" << p << "\"";
    }
}

class DamagedSound : public kf::test::SceneTest {
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/kf_sound_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        saved_ = kf::FileUtils::getInstance()->getSearchPaths();
        kf::FileUtils::getInstance()->setSearchPaths({root_});
        kf::Audio::getInstance()->reset();
    }
    void TearDown() override
    {
        // The audio lets go of its files before the folder is removed, and the base fixture is
        // torn down last, after this class has finished with the shared objects.
        kf::Audio::getInstance()->reset();
        kf::Audio::getInstance()->shutdown();  // forgets the loaded files
        kf::FileUtils::getInstance()->setSearchPaths(saved_);
        std::filesystem::remove_all(root_);
        SceneTest::TearDown();
    }
    void put(const std::string& name, const std::string& bytes)
    {
        // The temporary stream is destroyed at the end of the statement, so the file is flushed
        // and closed before put returns.
        std::ofstream(root_ + "/" + name, std::ios::binary) << bytes;
    }
    std::string root_;
    std::vector<std::string> saved_;
};

TEST_F(DamagedSound, MusicCutShortIsLoggedOnceAndStillPlays)
{
    const std::string mp3 = generated("soundnew/main1.mp3");
    put("cut-music.mp3", mp3.substr(0, mp3.size() / 2 + 7));
    put("whole-music.mp3", mp3);
    kf::Audio* audio = kf::Audio::getInstance();
    // The whole file goes first to show that sound music logs no damage; otherwise the message
    // checked next could come from either file.
    audio->playMusic("whole-music.mp3");
    EXPECT_FALSE(logContains("damaged"));
    audio->playMusic("cut-music.mp3");
    EXPECT_TRUE(logContains("damaged music file cut-music.mp3: cut short in frame"));
    EXPECT_TRUE(audio->isMusicPlaying());
    // Switching to the whole file and back makes the second play of the cut one a real change of
    // music. The count must still be 1 after it.
    audio->playMusic("whole-music.mp3");
    audio->playMusic("cut-music.mp3");
    EXPECT_EQ(logCount("damaged music file"), 1u);
}
