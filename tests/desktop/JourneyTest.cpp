// A player's journey end to end: the game service and the game started as a
// player meets them, headless, with a fresh data directory, played through
// --input as a new player; then what the game left on disk and what the
// service stored. And the same journey killed (SIGKILL) at random moments
// and started again: it goes on from its last save with nothing lost that
// was saved.
//
// The journey goes as far as the game goes today: the battle lessons are not
// built yet, so it ends where the first battle waits for its first lesson.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/Store.h"
#include "tests/desktop/ProgramTest.h"
#include "tests/support/service/ServiceProcess.h"

namespace kftest {
namespace {

// Where the journey's scripts are (tests/desktop/journey/).
std::string journeyScript(const char* name)
{
    return std::string(KF_JOURNEY_DIR) + "/" + name;
}

std::vector<std::string> split(const std::string& text, char sep)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, sep);) out.push_back(part);
    return out;
}

// The save record's first section, field by field (stage, coins, crystals
// ... as the record lays them out).
struct Record {
    bool present = false;
    std::vector<std::string> fields;
    int field(size_t i) const { return i < fields.size() ? std::atoi(fields[i].c_str()) : -1; }
    int stage() const { return field(0); }
    int coins() const { return field(1); }
    int crystals() const { return field(2); }
    int battleStorySeen() const { return field(11); }
    int cartoonSeen() const { return field(19); }
};

Record readRecord(const std::string& path)
{
    Record r;
    const std::string text = kfstest::readFile(path);
    if (text.empty()) return r;
    r.present = true;
    r.fields = split(split(text, ';').front(), ',');
    return r;
}

// The report queue on disk, entry by entry.
std::vector<std::string> readQueue(const std::string& path)
{
    std::vector<std::string> out;
    for (const std::string& e : split(kfstest::readFile(path), ';'))
        if (!e.empty()) out.push_back(e);
    return out;
}

class Journey : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        db_ = "sqlite:" + root_ + "/service.db";
        std::string error;
        ASSERT_TRUE(service_.start({"--listen", "127.0.0.1:0", "--db", db_, "--threads", "4"}, error))
            << error;
    }
    void TearDown() override
    {
        service_.stop();
        ProgramTest::TearDown();
    }

    // The game's arguments for one day of the journey.
    std::vector<std::string> gameArgs(const std::string& data, const char* script, const char* clock)
    {
        return {KEEPFIRE_BINARY, "--headless",
                "--input",       journeyScript(script),
                "--service",     service_.url(),
                "--nickname",    "Journey",
                "--seed",        "21",
                "--clock",       clock,
                "--data-dir",    data};
    }

    // What the service stored for the player of `data`.
    std::vector<std::string> stored(const std::string& data)
    {
        const std::string userId = kfstest::readFile(data + "/user.id");
        std::string error;
        std::unique_ptr<kfs::Store> store = kfs::openStore(db_, error);
        EXPECT_TRUE(store) << error;
        std::vector<std::string> entries;
        if (store) {
            EXPECT_TRUE(store->reportsOf(userId, entries, error)) << error;
        }
        return entries;
    }

    std::string db_;
    kfstest::ServiceProcess service_{KFS_SERVICE_BINARY};
};

// The first day of a new player.
TEST_F(Journey, ANewPlayersFirstVisit)
{
    const std::string data = dir("player");
    std::string out;
    std::vector<std::string> args = gameArgs(data, "new-player.txt", "20250310100000");
    args.insert(args.end(), {"--screenshot", root_ + "/day1.png"});
    const int code = kfstest::runCommand(args, out, 600);
    ASSERT_EQ(code, 0) << out;
    EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;

    // The record: still stage 1 with the starting purse, the cartoon and the
    // battle story seen.
    const Record rec = readRecord(data + "/rec.qel");
    ASSERT_TRUE(rec.present);
    EXPECT_EQ(rec.stage(), 1);
    EXPECT_EQ(rec.coins(), 2500);
    EXPECT_EQ(rec.crystals(), 10);
    EXPECT_EQ(rec.cartoonSeen(), 1);
    EXPECT_EQ(rec.battleStorySeen(), 1);

    // The reports: the first start and the first battle's start, once each,
    // stamped with the journey's clock (the battle began 11 s in). Fewer than
    // a batch (five), so the service has none of them yet.
    const std::vector<std::string> queue = readQueue(data + "/query.qel");
    const std::vector<std::string> want = {"1,0,100,desktop,20250310100000", "2,1,20250310100011"};
    EXPECT_EQ(queue, want);
    EXPECT_TRUE(stored(data).empty());
    // The platform side heard of the battle's start.
    EXPECT_NE(kfstest::readFile(data + "/analytics.log").find("\t5\t1\t1\t0\n"), std::string::npos);
}

// Killed at random moments, the game starts again from its last save: the
// record on disk is whole (never the damaged one's fallback), the cartoon is
// not shown again once its end was saved, and every report saved before the
// kill is still queued or stored afterwards.
TEST_F(Journey, AKilledGameGoesOnFromItsLastSave)
{
    // How long the journey takes on this machine, to kill within it.
    const std::string reference = dir("reference");
    const auto t0 = std::chrono::steady_clock::now();
    std::string out;
    ASSERT_EQ(kfstest::runCommand(gameArgs(reference, "new-player.txt", "20250310100000"), out, 600), 0)
        << out;
    const double length = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    std::random_device entropy;
    const unsigned seed = entropy();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> when(0.05 * length, 0.95 * length);
    for (int round = 0; round < 3; ++round) {
        const double delay = when(rng);
        SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(delay) +
                     " s (random seed " + std::to_string(seed) + ")");
        const std::string data = dir("killed" + std::to_string(round));
        {
            kfstest::Subprocess game;
            std::string error;
            ASSERT_TRUE(game.start(gameArgs(data, "new-player.txt", "20250310100000"), root_ + "/killed.log",
                                   false, kfstest::RunAs{}, error))
                << error;
            std::this_thread::sleep_for(std::chrono::duration<double>(delay));
            game.signal(SIGKILL);
            int code = 0;
            ASSERT_TRUE(game.wait(30, code));
        }
        // What was saved when it died.
        const Record before = readRecord(data + "/rec.qel");
        const std::vector<std::string> queued = readQueue(data + "/query.qel");

        const char* script = before.present && before.cartoonSeen() == 1 ? "returning.txt" : "new-player.txt";
        std::printf("  killed after %.2f s: %zu reports queued, %s; going on with %s\n", delay, queued.size(),
                    before.present ? "a record saved" : "no record yet", script);
        ASSERT_EQ(kfstest::runCommand(gameArgs(data, script, "20250310120000"), out, 600), 0) << out;
        EXPECT_FALSE(access((data + "/rec.qel.damaged").c_str(), F_OK) == 0) << "the record was damaged";

        const Record after = readRecord(data + "/rec.qel");
        ASSERT_TRUE(after.present);
        EXPECT_EQ(after.cartoonSeen(), 1);
        EXPECT_EQ(after.battleStorySeen(), 1);
        if (before.present) {
            EXPECT_GE(after.stage(), before.stage());
            EXPECT_EQ(after.coins(), before.coins());
        }
        // Nothing saved is lost: each report queued before the kill is in the
        // queue or with the service, and a second first start is reported
        // only when no record had been saved.
        const std::vector<std::string> now = readQueue(data + "/query.qel");
        const std::vector<std::string> service = stored(data);
        std::multiset<std::string> everywhere(now.begin(), now.end());
        everywhere.insert(service.begin(), service.end());
        for (const std::string& e : queued) EXPECT_EQ(everywhere.count(e), 1u) << e;
        size_t firstStarts = 0;
        for (const std::string& e : everywhere) firstStarts += e.rfind("1,", 0) == 0;
        EXPECT_EQ(firstStarts, before.present ? 1u : (queued.empty() ? 1u : 2u));
    }
}

}  // namespace
}  // namespace kftest
