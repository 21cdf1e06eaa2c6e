// The desktop program run as a player runs it: scripted input, seeded runs,
// fast-forward, system events mid-battle, the settings file and --stats.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/desktop/ProgramTest.h"

namespace kftest {
namespace {

class DesktopProgram : public ProgramTest {
protected:
    // A battle of stage 30 fought by the bot, headless, with a report.
    struct Battle {
        GameRun run;
        std::string report;
    };
    Battle battle(const std::string& name, std::vector<std::string> extra, long frames = 1200)
    {
        const std::string d = dir(name);
        std::vector<std::string> args = {"--headless", "--scene",
                                         "battle",     "--stage",
                                         "30",         "--autoplay",
                                         "--frames",   std::to_string(frames),
                                         "--data-dir", d,
                                         "--report",   d + "/report.json"};
        args.insert(args.end(), extra.begin(), extra.end());
        Battle b;
        b.run = run(args);
        EXPECT_EQ(b.run.code, 0) << b.run.output;
        b.report = read(d + "/report.json");
        EXPECT_NE(b.report.find("\"stage\": 30"), std::string::npos) << b.report;
        return b;
    }
    // The output without the lines that say the speed changed.
    static std::string withoutSpeedLines(const std::string& output)
    {
        std::string out;
        for (size_t at = 0; at < output.size();) {
            size_t end = output.find('\n', at);
            end = end == std::string::npos ? output.size() : end + 1;
            if (output.compare(at, 13, "fast-forward ") != 0) out.append(output, at, end - at);
            at = end;
        }
        return out;
    }
    std::string script(const std::string& name, const std::string& text)
    {
        const std::string path = root_ + "/" + name;
        write(path, text);
        return path;
    }
};

// The same seed gives the same battle whatever the day it is played on; the
// log shows every monster's place and kind as it walks in.
TEST_F(DesktopProgram, TheSameSeedGivesTheSameBattleOnAnyDay)
{
    const Battle a = battle("a", {"--seed", "7", "--clock", "20250101120000"});
    const Battle b = battle("b", {"--seed", "7", "--clock", "20250309083015"});
    const Battle c = battle("c", {"--seed", "8", "--clock", "20250101120000"});
    EXPECT_NE(a.run.output.find("enemyid="), std::string::npos) << a.run.output;
    EXPECT_EQ(a.run.output, b.run.output);
    EXPECT_EQ(a.report, b.report);
    EXPECT_NE(a.run.output, c.run.output);
}

// A new player's start played from a script, twice with one seed on two
// days: the same record on disk and the same log.
TEST_F(DesktopProgram, AScriptedStartReplaysToTheSameRecord)
{
    const std::string start = script("start.txt",
                                     "30 tap 400 240\n"
                                     "+60 tap 400 240\n+60 tap 400 240\n+60 tap 400 240\n"
                                     "+460 tap 400 84\n"
                                     "+120 tap 400 240\n+60 tap 400 240\n+60 tap 400 240\n");
    std::vector<std::string> records, logs;
    for (const char* clock : {"20250101120000", "20250309083015"}) {
        const std::string d = dir(clock);
        GameRun r = run({"--headless", "--input", start, "--seed", "11", "--clock", clock, "--frames", "1200",
                         "--data-dir", d});
        ASSERT_EQ(r.code, 0) << r.output;
        records.push_back(read(d + "/rec.qel"));
        logs.push_back(r.output);
    }
    // The cartoon was seen (the field after a fresh record's reserved 1970)
    // and the first battle started.
    EXPECT_NE(records[0].find(",1970,1,"), std::string::npos) << records[0];
    EXPECT_NE(logs[0].find("the mode is 5, the id is 1, message 1,flag 0"), std::string::npos) << logs[0];
    EXPECT_EQ(records[0], records[1]);
    EXPECT_EQ(logs[0], logs[1]);
}

// 2x and 3x take more of the same steps: the battle is the one played at
// 1x over as many steps (the key comes before the first frame's step, so
// that frame is still a 1x one: 1 + 600 x 2 = 1 + 400 x 3 = 1201 steps). F
// outside a battle changes nothing.
TEST_F(DesktopProgram, FastForwardPlaysTheSameBattleSooner)
{
    const std::vector<std::string> same = {"--seed", "3", "--clock", "20250101120000"};
    const Battle plain = battle("1x", same, 1201);
    std::vector<std::string> twice = same, thrice = same;
    twice.insert(twice.end(), {"--input", script("2x.txt", "0 key F\n")});
    thrice.insert(thrice.end(), {"--input", script("3x.txt", "0 key F\n0 key F\n")});
    const Battle fast2 = battle("2x", twice, 601);
    const Battle fast3 = battle("3x", thrice, 401);
    EXPECT_EQ(fast2.report, plain.report);
    EXPECT_EQ(fast3.report, plain.report);
    EXPECT_EQ(withoutSpeedLines(fast2.run.output), plain.run.output);
    EXPECT_EQ(withoutSpeedLines(fast3.run.output), plain.run.output);
    EXPECT_NE(fast3.run.output.find("fast-forward 3x"), std::string::npos);

    const GameRun menu = run({"--headless", "--scene", "start", "--frames", "30", "--input",
                              script("menu.txt", "5 key F\n"), "--data-dir", dir("menu")});
    EXPECT_EQ(menu.code, 0) << menu.output;
    EXPECT_EQ(menu.output.find("fast-forward"), std::string::npos) << menu.output;
}

// The sound device going away, the screens changing, the graphics device
// resetting and a trip to the background: the battle goes on as it would
// have (the same report), and the last frame is drawn as without them, so
// the textures came back with the new renderer.
TEST_F(DesktopProgram, SystemEventsDoNotStopOrChangeTheBattle)
{
    const std::vector<std::string> same = {"--seed", "5", "--clock", "20250101120000"};
    std::vector<std::string> quiet = same, eventful = same;
    quiet.insert(quiet.end(), {"--screenshot", root_ + "/quiet.png"});
    eventful.insert(eventful.end(), {"--screenshot", root_ + "/eventful.png", "--input",
                                     script("events.txt",
                                            "100 audio-lost\n200 display-change\n300 render-reset\n"
                                            "400 background\n+60 foreground\n500 render-reset\n")});
    const Battle a = battle("quiet", quiet, 900);
    // The 60 frames in the background took no step of the game.
    const Battle b = battle("eventful", eventful, 960);
    EXPECT_NE(b.run.output.find("audio device lost"), std::string::npos) << b.run.output;
    EXPECT_NE(b.run.output.find("graphics device reset"), std::string::npos) << b.run.output;
    EXPECT_EQ(a.report, b.report);
    const std::string quietPng = read(root_ + "/quiet.png"), eventfulPng = read(root_ + "/eventful.png");
    ASSERT_FALSE(quietPng.empty());
    EXPECT_TRUE(quietPng == eventfulPng) << "the last frames differ";
}

// The bot's battle recorded with --record and played again through --input
// with the bot gone: the same battle, to the last monster and spell.
TEST_F(DesktopProgram, ARecordedBattleReplaysWithoutTheBot)
{
    // A player who has seen the battle story (the bot's runs count it as
    // seen; a replay without the bot reads it from the record).
    const std::string start = dir("start");
    GameRun r =
        run({"--headless", "--scene", "battle", "--frames", "1", "--grant", "coins=0", "--data-dir", start});
    ASSERT_EQ(r.code, 0) << r.output;
    std::string record = read(start + "/rec.qel");
    size_t field = 0, at = 0;
    while (field < 11 && at < record.size()) field += record[at++] == ',';
    ASSERT_EQ(record.compare(at, 2, "0,"), 0) << record;
    record[at] = '1';  // the story seen
    const std::vector<std::string> same = {"--seed", "3", "--clock", "20250101120000"};
    std::vector<std::string> played = same, replayed = same;
    const std::string script = root_ + "/recorded.txt";
    played.insert(played.end(), {"--record", script});
    replayed.insert(replayed.end(), {"--input", script});
    std::vector<Battle> battles;
    for (const char* name : {"bot", "replay"}) {
        const std::string d = dir(name);
        write(d + "/rec.qel", record);
        for (const char* id : {"device.id", "user.id"}) write(d + "/" + id, read(start + "/" + id));
        std::vector<std::string> args = {"--headless",      "--scene", "battle",     "--stage", "30",
                                         "--frames",        "2400",    "--data-dir", d,         "--report",
                                         d + "/report.json"};
        const std::vector<std::string>& extra = battles.empty() ? played : replayed;
        args.insert(args.end(), extra.begin(), extra.end());
        if (battles.empty()) args.push_back("--autoplay");
        Battle b;
        b.run = run(args);
        ASSERT_EQ(b.run.code, 0) << b.run.output;
        b.report = read(d + "/report.json");
        battles.push_back(b);
    }
    const std::string lines = read(script);
    EXPECT_NE(lines.find(" down "), std::string::npos) << lines;
    EXPECT_NE(lines.find(" move "), std::string::npos) << lines;  // a spell dragged onto the field
    EXPECT_NE(battles[0].report.find("\"fire\": "), std::string::npos);
    EXPECT_EQ(battles[0].report.find("\"fire\": 0"), std::string::npos) << battles[0].report;
    EXPECT_EQ(battles[1].report, battles[0].report);
    EXPECT_EQ(battles[1].run.output, battles[0].run.output);
}

TEST_F(DesktopProgram, AMalformedScriptIsRefusedNamingTheLine)
{
    const std::string bad = script("bad.txt", "# fine\n10 tap 400 240\n20 tapp 400 240\n");
    const GameRun r = run({"--headless", "--input", bad, "--data-dir", dir("bad")});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.output.find("keepfire: --input " + bad + ": line 3: unknown event 'tapp'"), std::string::npos)
        << r.output;
    const GameRun missing = run({"--headless", "--input", root_ + "/none.txt", "--data-dir", dir("bad")});
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.output.find("none.txt: cannot be read"), std::string::npos) << missing.output;
}

// The window comes back where and as large as it was left; a place on a
// screen that is gone is given up for the centre; the volume flags are kept
// for the next start; F11 is kept as full screen.
TEST_F(DesktopProgram, TheWindowAndTheVolumesAreKeptInTheSettings)
{
    const std::string d = dir("window");
    const std::string file = d + "/settings.ini";
    write(file, "window-size = 640x384\nwindow-position = 20,30\n");
    GameRun r = run({"--scene", "gallery", "--frames", "5", "--data-dir", d, "--music-volume", "40",
                     "--effects-volume", "25"});
    ASSERT_EQ(r.code, 0) << r.output;
    std::string kept = read(file);
    for (const char* line : {"music-volume = 40\n", "effects-volume = 25\n", "fullscreen = 0\n",
                             "window-size = 640x384\n", "window-position = 20,30\n"})
        EXPECT_NE(kept.find(line), std::string::npos) << line << " in\n" << kept;

    // SDL's offscreen screen is 1024 x 768: the centre for 640 x 384.
    write(file, "music-volume = 40\nwindow-size = 640x384\nwindow-position = 99999,30\n");
    r = run({"--scene", "gallery", "--frames", "5", "--data-dir", d});
    ASSERT_EQ(r.code, 0) << r.output;
    kept = read(file);
    EXPECT_NE(kept.find("window-position = 192,192\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("music-volume = 40\n"), std::string::npos) << kept;

    r = run({"--scene", "gallery", "--frames", "10", "--data-dir", d, "--input",
             script("f11.txt", "2 key F11\n")});
    ASSERT_EQ(r.code, 0) << r.output;
    kept = read(file);
    EXPECT_NE(kept.find("fullscreen = 1\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("window-size = 640x384\n"), std::string::npos)
        << kept;  // the size out of full screen
}

// --stats at the end of a run, headless and in a window: the frame figures
// and the first frames of the splash and of the Start menu.
TEST_F(DesktopProgram, StatsAreShownAtTheEnd)
{
    const std::string tap = script("tap.txt", "1 tap 400 240\n");
    for (bool headless : {true, false}) {
        SCOPED_TRACE(headless);
        std::vector<std::string> args = {
            "--frames", "40", "--stats", "--input", tap, "--data-dir", dir(headless ? "headless" : "window")};
        if (headless) args.push_back("--headless");
        const GameRun r = run(args);
        EXPECT_EQ(r.code, 0) << r.output;
        for (const char* part : {"stats: renderer ", ", 40 frames; frame time ms median ", ", p99 ",
                                 ", worst ", "; over 16.7 ms ", ", over 700 ms ", "; game thread ms median ",
                                 " kB\nstats: first frames: Logo ", " ms, Start "}) {
            EXPECT_NE(r.output.find(part), std::string::npos) << part << " in\n" << r.output;
        }
        const size_t peak = r.output.find("peak memory ");
        ASSERT_NE(peak, std::string::npos) << r.output;
        EXPECT_GT(std::atol(r.output.c_str() + peak + 12), 1000) << r.output;
    }
}

}  // namespace
}  // namespace kftest
