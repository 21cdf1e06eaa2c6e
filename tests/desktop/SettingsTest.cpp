// The desktop settings file: what it holds, what a damaged one keeps, and
// that it comes back as it was written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "desktop/Settings.h"
#include "tests/support/Harness.h"

namespace fs = std::filesystem;

namespace {

// The tests read what parse complains about through logLines and logCount, besides checking the
// values.
class SettingsTest : public kf::test::SceneTest {};

TEST_F(SettingsTest, AFileOfEveryKeyIsRead)
{
    // The spacing varies from line to line: blanks before a key, around the = and around the x may
    // be there or not, and a # ends the line's value.
    const Settings s = Settings::parse(
        "# by hand\n"
        "music-volume = 40\n"
        "effects-volume=0\n"
        "  fullscreen = 1   # the whole screen\n"
        "window-size = 1024 x 600\n"
        "window-position = -1200,40\n");
    EXPECT_EQ(s.musicVolume, 40);
    EXPECT_EQ(s.effectsVolume, 0);
    EXPECT_TRUE(s.fullscreen);
    ASSERT_TRUE(s.hasSize);
    EXPECT_EQ(s.width, 1024);
    EXPECT_EQ(s.height, 600);
    ASSERT_TRUE(s.hasPosition);
    EXPECT_EQ(s.x, -1200);  // a screen left of the primary one
    EXPECT_EQ(s.y, 40);
    EXPECT_TRUE(logLines().empty());
}

TEST_F(SettingsTest, BadLinesAreLoggedAndKeepTheDefaults)
{
    const Settings s = Settings::parse(
        "music-volume = 101\n"
        "effects-volume = loud\n"
        "fullscreen = 2\n"
        "window-size = 0x480\n"
        "window-position = 10\n"
        "colour = blue\n"
        "just words\n"
        "music-volume = 7x\n");
    // Each line is refused, so nothing may differ from a default object, not even the music volume
    // that two lines name.
    EXPECT_EQ(s, Settings{});
    EXPECT_EQ(logCount("bad value"), 6u);
    EXPECT_EQ(logCount("line 6: unknown setting \"colour\""), 1u);
    EXPECT_EQ(logCount("line 7: not a 'key = value' line"), 1u);
    EXPECT_EQ(logCount("line 1:"), 1u);
}

TEST_F(SettingsTest, WhatIsSavedIsLoadedAgainAndAMissingFileGivesTheDefaults)
{
    // The process id keeps test processes that run side by side out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("kf_settings_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The folder exists but is still empty, so load finds no file in it.
    EXPECT_EQ(Settings::load(dir.string()), Settings{});

    Settings s;
    s.musicVolume = 55;
    s.effectsVolume = 5;
    s.fullscreen = true;
    s.hasSize = s.hasPosition = true;
    s.width = 640;
    s.height = 384;
    s.x = 20;
    s.y = -30;
    ASSERT_TRUE(s.save(dir.string()));
    EXPECT_EQ(Settings::load(dir.string()), s);
    EXPECT_EQ(Settings::load(dir.string() + "/"), s);
    // The text is checked too, since a save and a load with the same mistake would still agree
    // with each other.
    std::ifstream in(dir / "settings.ini");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("window-size = 640x384\n"), std::string::npos) << text;
    EXPECT_NE(text.find("window-position = 20,-30\n"), std::string::npos) << text;
    // Without a size or place the keys are left out: the next start centres.
    Settings plain;
    // This overwrites the file that held a size and a position, so neither may survive from the
    // first save.
    ASSERT_TRUE(plain.save(dir.string()));
    EXPECT_EQ(Settings::load(dir.string()), plain);
    fs::remove_all(dir);
}

}  // namespace
