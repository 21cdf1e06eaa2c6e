// The current-platform switch, the "none" platform and the setters' mailbox.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "game/net/Platform.h"

namespace {

// Collects log lines for as long as it lives. The sink points at this object, so the destructor
// puts the earlier sink back before `lines` goes away.
class LogCapture {
public:
    LogCapture()
    {
        previous_ = kf::setLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() { kf::setLogSink(previous_); }
    std::vector<std::string> lines;

private:
    kf::LogSink previous_;
};

// A platform that answers with its own name, to tell installs apart.
class NamedPlatform : public NonePlatform {
public:
    explicit NamedPlatform(std::string name) : name_(std::move(name)) {}
    std::string getMyUUID() override { return name_; }

private:
    std::string name_;
};

// The mailbox is static and outlives a test, so leftovers would break the checks that it starts
// empty. The loop ends only after a pass in which neither value was there.
void drainMailbox()
{
    std::string text;
    while (Platform::takePostedNickName(text) || Platform::takePostedUpdateText(text)) {
    }
}

}  // namespace

TEST(NonePlatform, EveryGetterIsEmptyTheVersionNameToo)
{
    NonePlatform none;
    using Getter = std::string (Platform::*)();
    // Calls through base-class member pointers still dispatch virtually, so these run the
    // overrides of NonePlatform.
    for (Getter get : {&Platform::getMyUUID, &Platform::getVercode, &Platform::getMMChannel,
                       &Platform::getNickName, &Platform::getUserId, &Platform::getVerName})
        EXPECT_EQ((none.*get)(), "");
}

TEST(NonePlatform, EventsAndBackKeyAreDroppedAfterTheLogLines)
{
    NonePlatform none;
    LogCapture log;
    none.sendCollection(6, "2", "105", "30");
    none.backButton();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"the mode is 6, the id is 2, message 105,flag 30",
                                                   "the showMessage method is not exits",
                                                   "the showMessage method is not exits"}));
}

TEST(PlatformCurrent, IsNoneUntilInstalledAndInstallHandsBackThePrevious)
{
    ASSERT_NE(dynamic_cast<NonePlatform*>(&Platform::current()), nullptr);
    EXPECT_EQ(Platform::current().getVerName(), "");

    // The first install returns null, not the built-in "none" platform: only a platform that was
    // installed is handed back, and the caller then owns it.
    EXPECT_EQ(Platform::install(std::make_unique<NamedPlatform>("first")), nullptr);
    EXPECT_EQ(Platform::current().getMyUUID(), "first");
    auto previous = Platform::install(std::make_unique<NamedPlatform>("second"));
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(previous->getMyUUID(), "first");
    EXPECT_EQ(Platform::current().getMyUUID(), "second");

    // Installing null brings back the "none" platform, which also leaves the global switch as the
    // next test expects it.
    auto last = Platform::install(nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->getMyUUID(), "second");
    EXPECT_NE(dynamic_cast<NonePlatform*>(&Platform::current()), nullptr);
}

TEST(PlatformMailbox, EachValueIsTakenOnceAndTheLatestWins)
{
    drainMailbox();
    EXPECT_FALSE(Platform::hasPosted());
    // A take that finds nothing must leave the caller's string alone, so callers have to look at
    // the result and not at the text.
    std::string out = "untouched";
    EXPECT_FALSE(Platform::takePostedNickName(out));
    EXPECT_EQ(out, "untouched");

    Platform::postNickName("first");
    Platform::postNickName("second");
    Platform::postUpdateText("");  // an empty text is a value too
    EXPECT_TRUE(Platform::hasPosted());
    ASSERT_TRUE(Platform::takePostedNickName(out));
    EXPECT_EQ(out, "second");
    EXPECT_FALSE(Platform::takePostedNickName(out));
    EXPECT_TRUE(Platform::hasPosted());
    ASSERT_TRUE(Platform::takePostedUpdateText(out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(Platform::hasPosted());
}

TEST(PlatformMailbox, PostsFromOtherThreadsWhileTheGameThreadTakes)
{
    drainMailbox();
    constexpr int kPosts = 2000;
    std::atomic<bool> done{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < 2; ++t)
        posters.emplace_back([t] {
            for (int i = 0; i < kPosts; ++i) {
                std::string text = std::to_string(t) + ":" + std::to_string(i);
                if (t == 0)
                    Platform::postNickName(text);
                else
                    Platform::postUpdateText(text);
            }
        });
    // Joins on a thread of its own, so this one can keep taking while the posters run. `done` is
    // set only after the last post.
    std::thread finisher([&] {
        for (auto& p : posters) p.join();
        done = true;
    });
    // Every value taken is whole and the values of one poster never go back.
    int lastNick = -1, lastUpdate = -1;
    auto check = [](const std::string& text, char who, int& last) {
        ASSERT_GE(text.size(), 3u);
        EXPECT_EQ(text[0], who);
        int n = std::stoi(text.substr(2));
        // Strictly greater, since a value is taken once. Gaps are fine because a newer post
        // replaces one not yet taken: 3 followed by 7 passes, 7 followed by 7 does not.
        EXPECT_GT(n, last);
        last = n;
    };
    std::string text;
    // `done` must be read before the mailbox. Once it is true no post can follow, so an empty
    // mailbox is final; in the other order a last value could slip in between the two reads.
    while (!done || Platform::hasPosted()) {
        if (Platform::takePostedNickName(text)) check(text, '0', lastNick);
        if (Platform::takePostedUpdateText(text)) check(text, '1', lastUpdate);
    }
    finisher.join();
    // Nothing overwrites a poster's last value, so 1999 must arrive however many earlier ones were
    // skipped.
    EXPECT_EQ(lastNick, kPosts - 1);
    EXPECT_EQ(lastUpdate, kPosts - 1);
}
