// The input script: its times (frames, seconds, relative), its events, the
// order and the once-only delivery, and every kind of mistake named by line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/InputScript.h"

namespace {

using Kind = InputEvent::Kind;

// Parses a script that is expected to be valid and returns a copy of its events, which outlives
// the local script. A failed parse is recorded but does not end the test, because the fatal ASSERT
// forms need a void function; callers therefore check the size before indexing.
std::vector<InputEvent> parsed(const std::string& text)
{
    InputScript script;
    std::string error;
    EXPECT_TRUE(script.parse(text, error)) << error;
    return script.events();
}

TEST(InputScriptTest, TimesAreFramesSecondsOrCountedFromThePreviousEvent)
{
    // Times with a plus count from the previous event, the others from the start. Seconds become
    // 60 frames each: 30, then +60 gives 90, +0.5s adds 30 for 120, and 2s is again 120. Comments
    // and blank lines yield no event but still count in the line numbers.
    const std::vector<InputEvent> e = parsed(
        "# a player's first seconds\n"
        "\n"
        "30 tap 400 240          # the splash\n"
        "+60 down 10.5 20\n"
        "+0.5s move 800 480\n"
        "  2s up 0 0\n"
        "2s back\n"
        "+1 key F\n"
        "+1 key F11\n"
        "+1 down 5 5\n"
        "+0 cancel 6 6\n"
        "200 background\n"
        "200 foreground\n"
        "+0s audio-lost\n"
        "201 display-change\n"
        "201 render-reset\n"
        "300 quit\n");
    struct Want {
        long frame;
        Kind kind;
        float x, y;
        int line;
    };
    // A tap becomes a Down and an Up on the same frame and line, so the 15 event lines give 16
    // events. Kinds without a position report 0, 0.
    const Want want[] = {{30, Kind::Down, 400, 240, 3},      {30, Kind::Up, 400, 240, 3},
                         {90, Kind::Down, 10.5f, 20, 4},     {120, Kind::Move, 800, 480, 5},
                         {120, Kind::Up, 0, 0, 6},           {120, Kind::Back, 0, 0, 7},
                         {121, Kind::Key, 0, 0, 8},          {122, Kind::Key, 0, 0, 9},
                         {123, Kind::Down, 5, 5, 10},        {123, Kind::Cancel, 6, 6, 11},
                         {200, Kind::Background, 0, 0, 12},  {200, Kind::Foreground, 0, 0, 13},
                         {200, Kind::AudioLost, 0, 0, 14},   {201, Kind::DisplayChange, 0, 0, 15},
                         {201, Kind::RenderReset, 0, 0, 16}, {300, Kind::Quit, 0, 0, 17}};
    // Fatal on purpose: the loop runs over e and would read past the end of want if there were
    // more events.
    ASSERT_EQ(e.size(), std::size(want));
    for (size_t i = 0; i < e.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e[i].frame, want[i].frame);
        EXPECT_EQ(e[i].kind, want[i].kind);
        EXPECT_EQ(e[i].at.x, want[i].x);
        EXPECT_EQ(e[i].at.y, want[i].y);
        EXPECT_EQ(e[i].line, want[i].line);
    }
    EXPECT_EQ(e[6].key, "F");
    EXPECT_EQ(e[7].key, "F11");
}

TEST(InputScriptTest, EventsComeOnceInOrderWhenTheirFrameIsReached)
{
    InputScript script;
    std::string error;
    ASSERT_TRUE(script.parse("0 back\n5 tap 1 2\n5 key F\n9 quit\n", error)) << error;
    std::vector<std::pair<long, Kind>> got;
    // Records the frame passed to deliver, not the event's own frame, so a late event shows when
    // it really came.
    auto sink = [&](long frame) {
        script.deliver(frame, [&](const InputEvent& e) { got.emplace_back(frame, e.kind); });
    };
    // Frames 0 to 6 bring everything but the quit of frame 9, so the script is not finished yet.
    for (long f = 0; f < 7; ++f) sink(f);
    EXPECT_FALSE(script.finished());
    sink(20);  // a frame skipped: what was due comes now
    // Nothing is left by now; a second delivery of the quit would add an entry for frame 21 to
    // got.
    sink(21);
    EXPECT_TRUE(script.finished());
    const std::vector<std::pair<long, Kind>> want = {
        {0, Kind::Back}, {5, Kind::Down}, {5, Kind::Up}, {5, Kind::Key}, {20, Kind::Quit}};
    EXPECT_EQ(got, want);
}

TEST(InputScriptTest, AMistakeIsNamedByItsLineAndNothingIsKept)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // The cases run from times through missing arguments, coordinate ranges and finger state to
    // key names and trailing words. A bare number must be whole frames, so 1.5 is refused without
    // an s. The value nan has its own case because it is neither below 0 nor above 480, so a check
    // for being outside the range would let it through.
    const Case cases[] = {
        {"10 tapp 1 1\n", "line 1: unknown event 'tapp'"},
        {"# fine\nsoon tap 1 1\n", "line 2: 'soon' is not a time"},
        {"1.5 tap 1 1\n", "line 1: '1.5' is not a time"},
        {"-3 tap 1 1\n", "line 1: '-3' is not a time"},
        {"+s back\n", "line 1: '+s' is not a time"},
        {"99999999999 back\n", "line 1: '99999999999' is not a time"},
        {"10 back\n5 back\n", "line 2: the time goes back: frame 5 comes before frame 10 of line 1"},
        {"10\n", "line 1: a time without an event"},
        {"1 tap 400\n", "line 1: 'tap' needs X and Y in design points"},
        {"1 down 801 10\n", "line 1: x '801' is not a number from 0 to 800"},
        {"1 down 10 -1\n", "line 1: y '-1' is not a number from 0 to 480"},
        {"1 down 10 nan\n", "line 1: y 'nan' is not a number from 0 to 480"},
        {"1 down 10 20\n2 down 10 20\n", "line 2: 'down' while the finger is down (since line 1)"},
        {"1 down 10 20\n2 tap 10 20\n", "line 2: 'tap' while the finger is down (since line 1)"},
        {"1 move 10 20\n", "line 1: 'move' while no finger is down"},
        {"1 cancel 10 20\n", "line 1: 'cancel' while no finger is down"},
        {"1 tap 1 1\n2 up 10 20\n", "line 2: 'up' while no finger is down"},
        {"1 key G\n", "line 1: 'key' needs a key name: F, or F1 to F12 (not 'G')"},
        {"1 key F13\n", "line 1: 'key' needs a key name: F, or F1 to F12 (not 'F13')"},
        {"1 key F01\n", "line 1: 'key' needs a key name: F, or F1 to F12 (not 'F01')"},
        {"1 key\n", "line 1: 'key' needs a key name: F, or F1 to F12"},
        {"1 back now\n", "line 1: unexpected 'now' after the event"},
        {"1 tap 1 2 3\n", "line 1: unexpected '3' after the event"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        InputScript script;
        std::string error;
        EXPECT_FALSE(script.parse(c.text, error));
        // Only the start of the message is compared, so a case may leave off its tail.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        // Holds even where earlier lines were good, as in 10 back followed by 5 back: the first
        // event is dropped too.
        EXPECT_TRUE(script.events().empty());
    }
}

TEST(InputScriptTest, AFileThatCannotBeReadSaysSo)
{
    InputScript script;
    std::string error;
    EXPECT_FALSE(script.load("/nonexistent/keepfire/script.txt", error));
    EXPECT_EQ(error, "cannot be read");
    // A writable array, because mkstemp replaces the X characters in place with the name it chose.
    char path[] = "/tmp/kf_input_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "5 tap 100 100\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    EXPECT_TRUE(script.load(path, error)) << error;
    // The single tap line counts as two events, down and up.
    EXPECT_EQ(script.events().size(), 2u);
    std::remove(path);
}

}  // namespace
