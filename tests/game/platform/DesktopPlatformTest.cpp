// The desktop platform: identity kept in the data directory, version, channel,
// the analytics log and the back key's decision.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/DesktopPlatform.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"

namespace fs = std::filesystem;

namespace {

// A missing or unreadable file gives an empty string, because nothing can be copied from a stream
// that did not open. Tests that compare the text with a full line therefore also fail when the
// file was not made.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces whatever the file held. The temporary stream closes at the end of the statement, so the
// text is written out before the next line of a test runs. Errors are not reported.
void writeAll(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The newline that ends the last line adds no empty entry: "a\nb\n" gives two lines, so the size
// of the result is the number of events in a log.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Gives each test its own empty data directory and collects the log lines in `log`. Ids and
// analytics logs live on disk, so a shared directory would let one test see another's files.
class DesktopPlatformTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kf-desktop-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so the string must be a writable
        // buffer, and it holds the real path only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // The sink captures this fixture, so it must not outlive it; the one it replaces is kept
        // and put back in TearDown.
        previous_ = kf::setLogSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override
    {
        kf::setLogSink(previous_);
        // Only the event test sets the wall clock, but resetting it here keeps a fixed time from
        // reaching later tests even when that test fails early.
        kf::WallClock::reset();
        fs::remove_all(dir);
    }
    // Headless with no callbacks is the starting point; tests that need a window, a nickname or a
    // quit handler change the returned copy before making the platform.
    DesktopPlatform::Options options(const fs::path& where) const
    {
        DesktopPlatform::Options o;
        o.dataDir = where.string();
        o.headless = true;
        return o;
    }
    DesktopPlatform::Options options() const { return options(dir); }

    fs::path dir;
    std::vector<std::string> log;

private:
    kf::LogSink previous_;
};

// `text` fits `shape`: 'h' a lower-case hex digit, '8' one of 8 9 a b, any
// other character itself.
bool fits(const std::string& text, const std::string& shape)
{
    // Equal lengths are required first, which also keeps shape[i] in range in the loop. An id that
    // is cut short or has a trailing newline does not fit.
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        bool ok = shape[i] == 'h'   ? hex
                  : shape[i] == '8' ? std::string("89ab").find(c) != std::string::npos
                                    : c == shape[i];
        if (!ok) return false;
    }
    return true;
}

// The shape of a random (version 4) UUID: the third group starts with a literal 4, and the fourth
// with the variant digit, one of 8, 9, a or b.
const std::string kUuid = "hhhhhhhh-hhhh-4hhh-8hhh-hhhhhhhhhhhh";
const std::string kUserId = "hhhhhhhhhhhhhhhh";

}  // namespace

TEST_F(DesktopPlatformTest, IdsAreMadeOnceAndKeptInTheDataDirectory)
{
    std::string device, user;
    {
        // The first platform is destroyed at the end of this block, so the ids that the next one
        // returns can only match by way of the files.
        DesktopPlatform first(options());
        device = first.getMyUUID();
        user = first.getUserId();
    }
    EXPECT_TRUE(fits(device, kUuid)) << device;
    EXPECT_TRUE(fits(user, kUserId)) << user;
    EXPECT_EQ(readAll(dir / "device.id"), device + "\n");
    EXPECT_EQ(readAll(dir / "user.id"), user + "\n");

    DesktopPlatform again(options());
    EXPECT_EQ(again.getMyUUID(), device);
    EXPECT_EQ(again.getUserId(), user);

    // Another data directory is another device.
    DesktopPlatform other(options(dir / "other"));
    EXPECT_NE(other.getMyUUID(), device);
    EXPECT_NE(other.getUserId(), user);
}

TEST_F(DesktopPlatformTest, DamagedIdFilesAreReplaced)
{
    // Values that would change a request if they were trusted, and a torn write.
    writeAll(dir / "device.id", "x&uuid=1#");
    // Fifteen hex digits, one short of the sixteen a user id has: all characters are valid, so
    // only the length gives the damage away.
    writeAll(dir / "user.id", "0123456789abcde");
    DesktopPlatform platform(options());
    EXPECT_TRUE(fits(platform.getMyUUID(), kUuid));
    EXPECT_TRUE(fits(platform.getUserId(), kUserId));
    EXPECT_EQ(readAll(dir / "device.id"), platform.getMyUUID() + "\n");
    EXPECT_EQ(readAll(dir / "user.id"), platform.getUserId() + "\n");
    EXPECT_NE(
        std::find(log.begin(), log.end(), (dir / "device.id").string() + " is damaged: making a new id"),
        log.end());
}

TEST_F(DesktopPlatformTest, AnUnwritableDirectoryStillGivesIdsForTheRun)
{
    // A regular file stands where the data directory should be, so nothing can be created beneath
    // it. Unlike removed write permission, this also stops a test run as root.
    writeAll(dir / "blocker", "a file where the directory should be");
    DesktopPlatform platform(options(dir / "blocker"));
    EXPECT_TRUE(fits(platform.getMyUUID(), kUuid));
    EXPECT_TRUE(fits(platform.getUserId(), kUserId));
    EXPECT_FALSE(log.empty());
    platform.sendCollection(5, "1", "1", "0");  // logged and dropped, no crash
    EXPECT_EQ(log.back(), (dir / "blocker").string() + "/analytics.log cannot be written: event dropped");
}

TEST_F(DesktopPlatformTest, ChannelAndVersionOfTheBuild)
{
    DesktopPlatform platform(options());
    EXPECT_EQ(platform.getMMChannel(), "desktop");
    EXPECT_EQ(platform.getVerName(), KF_VERSION_NAME);
    EXPECT_EQ(platform.getVercode(), DesktopPlatform::versionCodeOf(KF_VERSION_NAME));

    // The code is major x 10000 + minor x 100 + patch, here 10000 + 200 + 3 = 10203.
    auto o = options();
    o.versionName = "1.2.3";
    DesktopPlatform custom(o);
    EXPECT_EQ(custom.getVerName(), "1.2.3");
    EXPECT_EQ(custom.getVercode(), "10203");
}

TEST(DesktopVersionCode, FromTheVersionName)
{
    // Missing parts count as zero, so "2.10" gives 2 x 10000 + 10 x 100 = 21000. A suffix such as
    // "-rc1" adds nothing, and a name without a leading number gives 0.
    const std::pair<const char*, const char*> cases[] = {
        {"0.1.0", "100"},       {"1.2.3", "10203"}, {"2.10", "21000"}, {"3", "30000"},
        {"1.0.0-rc1", "10000"}, {"", "0"},          {"beta", "0"},     {"0.0.7", "7"},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(DesktopPlatform::versionCodeOf(name), code) << name;
}

TEST_F(DesktopPlatformTest, NicknameFromTheSettingsElseTheLoginName)
{
    auto o = options();
    o.nickName = "Zo\xc3\xab";
    EXPECT_EQ(DesktopPlatform(o).getNickName(), "Zo\xc3\xab");

    std::string login = DesktopPlatform::loginName();
    // A user id may have no passwd entry, as can happen in a container. The name is then not
    // compared, but it still must not be empty.
    if (passwd* entry = getpwuid(geteuid())) {
        EXPECT_EQ(login, entry->pw_name);
    }
    EXPECT_FALSE(login.empty());
    EXPECT_EQ(DesktopPlatform(options()).getNickName(), DesktopPlatform::cleanNickName(login));
}

TEST(DesktopNickName, CleanedToShowAndSend)
{
    // Control characters are removed, not turned into spaces. The limit counts bytes: 31 + 3 = 34
    // is too long, so the character goes and the "b" after it as well, though that one byte would
    // fit; 29 + 3 = 32 just fits and only the "b" is cut.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"line\nbreak\ttab\x7f", "linebreaktab"},
        {std::string(40, 'a'), std::string(32, 'a')},
        // A three-byte character across the 32-byte limit is dropped whole.
        {std::string(31, 'a') + "\xe7\x81\xab" + "b", std::string(31, 'a')},
        {std::string(29, 'a') + "\xe7\x81\xab" + "b", std::string(29, 'a') + "\xe7\x81\xab"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(DesktopPlatform::cleanNickName(in), out) << in;
}

TEST_F(DesktopPlatformTest, EventsAreAppendedOneLineEach)
{
    kf::WallClock::set(1700000000);
    // The expected stamp is formatted by the same clock, so the test does not depend on the
    // machine's time zone.
    std::string stamp = kf::WallClock::format("%Y%m%d%H%M%S");
    DesktopPlatform platform(options());
    platform.sendCollection(5, "1", "3", "0");
    // Tabs separate the fields and a newline ends the event, so both must become spaces in a
    // value, or this event would read as two lines with extra fields.
    platform.sendCollection(7, "coins", "1", "line\nbreak\ttab");
    DesktopPlatform later(options());  // a later run appends to the same log
    later.sendCollection(6, "2", "105", "30");

    EXPECT_EQ(linesOf(readAll(platform.analyticsLogPath())),
              (std::vector<std::string>{stamp + "\t5\t1\t3\t0", stamp + "\t7\tcoins\t1\tline break tab",
                                        stamp + "\t6\t2\t105\t30"}));
    EXPECT_EQ(log.back(), "the mode is 6, the id is 2, message 105,flag 30");
}

TEST_F(DesktopPlatformTest, AFullAnalyticsLogMovesAside)
{
    DesktopPlatform platform(options());
    // 1,048,576 characters and a newline, 1,048,577 bytes in all. The next event moves the whole
    // file to ".1" and starts a new log that holds that event alone.
    std::string big(1 << 20, 'x');
    big += "\n";
    writeAll(platform.analyticsLogPath(), big);
    platform.sendCollection(5, "2", "4", "0");
    EXPECT_EQ(fs::file_size(platform.analyticsLogPath() + ".1"), big.size());
    EXPECT_EQ(linesOf(readAll(platform.analyticsLogPath())).size(), 1u);
}

// The platform object is there, so the back key first logs that; a window
// asks, a headless run has no one to ask unless it plays itself.
TEST_F(DesktopPlatformTest, BackKeyAsksWhetherToQuitUnlessHeadless)
{
    int asked = 0, quits = 0;
    bool answer = false;
    auto o = options();
    // The comma counts the question and then returns `answer`. Both are captured by reference, so
    // the test can change the answer after the platform has been made.
    o.askQuit = [&] { return ++asked, answer; };
    o.quit = [&] { ++quits; };

    DesktopPlatform headless(o);
    log.clear();
    headless.backButton();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(log,
              (std::vector<std::string>{"the showMessage method is exits",
                                        "back key on the Start menu: headless, no one to ask, staying"}));

    // Still headless here: autoplay alone turns staying into quitting, without the question being
    // asked.
    o.autoplay = true;
    DesktopPlatform autoplay(o);
    autoplay.backButton();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(quits, 1) << "a run that plays itself answers quit";

    // Autoplay stays on in these options, so this also shows that a run with a window asks the
    // player even then.
    o.headless = false;
    DesktopPlatform windowed(o);
    log.clear();
    windowed.backButton();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(log, std::vector<std::string>{"the showMessage method is exits"});
    // The same platform asks again at each press; the earlier refusal is not remembered.
    answer = true;
    windowed.backButton();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(quits, 2);
}

// A message for the player (saving is off) is shown in a window, never in a
// headless run, which must not wait for a box to be closed.
TEST_F(DesktopPlatformTest, MessagesAreShownOnlyWithAWindow)
{
    std::vector<std::string> shown;
    auto o = options();
    o.showMessage = [&](const std::string& text) { shown.push_back(text); };
    DesktopPlatform headless(o);
    headless.showMessage("saving is off");
    EXPECT_TRUE(shown.empty());
    o.headless = false;
    DesktopPlatform windowed(o);
    windowed.showMessage("saving is off");
    EXPECT_EQ(shown, std::vector<std::string>{"saving is off"});
}
