// A player's journey end to end: the game service and the game started as a
// player meets them, headless, with a fresh data directory, played through
// --input as a new player (tests/desktop/journey/day1.txt and day2.txt,
// recorded from the game playing itself by record.sh there): day 1 the
// splash, the cartoon, the title, the first-battle lesson, the first battle
// with its lessons to victory, the upgrade course to the second battle and
// on through the lessons of stages 2 to 4, each won; day 2 (the wall clock a
// day on) the roulette the Start menu opens, and the ranking. Afterwards the
// save record on disk, the service's store and the ranking rows are
// checked. And the journey killed (SIGKILL) at random moments and started
// again: it goes on from its last save with nothing lost that was saved.
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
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

// The days of the journey: its script, seed and clock (as record.sh made
// them).
struct Day {
    const char* script;
    const char* seed;
    const char* clock;
};
const Day kDay1{"day1.txt", "21", "20250310100000"};
const Day kDay2{"day2.txt", "22", "20250311100000"};

std::vector<std::string> split(const std::string& text, char sep)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, sep);) out.push_back(part);
    return out;
}

// The save record: the first section field by field (stage, coins ... as
// the record lays them out) and the bag's "id|count" entries.
struct Record {
    bool present = false;
    std::string text;
    std::vector<std::string> fields;
    std::vector<std::string> bag;
    int field(size_t i) const { return i < fields.size() ? std::atoi(fields[i].c_str()) : -1; }
    int stage() const { return field(0); }
    int coins() const { return field(1); }
    int crystals() const { return field(2); }
    int lastSignInDate() const { return field(10); }
    int battleStorySeen() const { return field(11); }
    int upgradeHelpDone() const { return field(12); }
    int cartoonSeen() const { return field(19); }
    int rouletteFree() const { return field(20); }
    int rouletteDate() const { return field(21); }
    int bagCount(int id) const
    {
        for (const std::string& slot : bag)
            if (std::atoi(slot.c_str()) == id) return std::atoi(slot.c_str() + slot.find('|') + 1);
        return 0;
    }
};

Record readRecord(const std::string& path)
{
    Record r;
    r.text = kfstest::readFile(path);
    if (r.text.empty()) return r;
    r.present = true;
    const std::vector<std::string> sections = split(r.text, ';');
    r.fields = split(sections[0], ',');
    if (sections.size() > 1) r.bag = split(sections[1], ',');
    return r;
}

// An id file of the data directory (user.id, device.id), without its newline.
std::string readId(const std::string& path)
{
    std::string id = kfstest::readFile(path);
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) id.pop_back();
    return id;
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

    // The game's arguments for a day of the journey (or another script).
    std::vector<std::string> gameArgs(const std::string& data, const std::string& script, const Day& day)
    {
        return {KEEPFIRE_BINARY, "--headless",
                "--input",       std::string(KF_JOURNEY_DIR) + "/" + script,
                "--service",     service_.url(),
                "--nickname",    "Journey",
                "--seed",        day.seed,
                "--clock",       day.clock,
                "--data-dir",    data};
    }

    // Plays a day; the game's output.
    std::string play(const std::string& data, const Day& day, const std::string& screenshot)
    {
        std::vector<std::string> args = gameArgs(data, day.script, day);
        args.insert(args.end(), {"--screenshot", screenshot});
        std::string out;
        EXPECT_EQ(kfstest::runCommand(args, out, 900), 0) << out;
        EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
        return out;
    }

    // What the service stored for the player of `data`.
    std::vector<std::string> stored(const std::string& data)
    {
        const std::string userId = readId(data + "/user.id");
        std::string error;
        std::unique_ptr<kfs::Store> store = kfs::openStore(db_, error);
        EXPECT_TRUE(store) << error;
        std::vector<std::string> entries;
        if (store) {
            EXPECT_TRUE(store->reportsOf(userId, entries, error)) << error;
        }
        return entries;
    }

    // The ranking the service answers the player of `data`, as the game
    // asks for it, row by row.
    std::vector<std::string> rankingOf(const std::string& data)
    {
        httplib::Client client("127.0.0.1", service_.port());
        client.set_connection_timeout(5);
        client.set_read_timeout(5);
        const std::string path = "/rank.ashx?userid=" + readId(data + "/user.id") +
                                 "&uuid=" + readId(data + "/device.id") + "&gametype=0&channel=desktop";
        httplib::Result answer = client.Get(path.c_str());
        EXPECT_TRUE(answer) << "no answer from the service";
        return answer ? split(answer->body, '|') : std::vector<std::string>{};
    }

    std::string db_;
    kfstest::ServiceProcess service_{KFS_SERVICE_BINARY};
};

TEST_F(Journey, ANewPlayerPlaysTwoDays)
{
    const std::string data = dir("player");

    // Day 1: four battles won through their lessons, and the upgrade screen.
    play(data, kDay1, root_ + "/day1.png");
    const Record day1 = readRecord(data + "/rec.qel");
    ASSERT_TRUE(day1.present);
    EXPECT_EQ(day1.stage(), 5);
    EXPECT_EQ(day1.cartoonSeen(), 1);
    EXPECT_EQ(day1.battleStorySeen(), 1);
    EXPECT_EQ(day1.upgradeHelpDone(), 1);
    EXPECT_EQ(day1.lastSignInDate(), 20250310);  // the sign-in claimed on the upgrade screen
    EXPECT_EQ(day1.rouletteFree(), 1);
    EXPECT_GT(day1.coins(), 2500);  // four victories paid more than the lessons' purchases cost
    EXPECT_GT(day1.crystals(), 10);

    // The reports, each once with the service: the first start, then one
    // battle start per battle (the fifth report made the batch), stamped
    // with the journey's clock; none left in the queue.
    std::vector<std::string> reports = stored(data);
    std::vector<std::string> kinds;
    for (const std::string& r : reports) {
        const size_t time = r.rfind(',');
        ASSERT_NE(time, std::string::npos) << r;
        EXPECT_EQ(r.size() - time - 1, 14u) << r;
        EXPECT_EQ(r.compare(time + 1, 8, "20250310"), 0) << r;
        kinds.push_back(r.substr(0, time));
    }
    const std::vector<std::string> want = {"1,0,100,desktop", "2,1", "2,2", "2,3", "2,4"};
    EXPECT_EQ(std::multiset<std::string>(kinds.begin(), kinds.end()),
              std::multiset<std::string>(want.begin(), want.end()));
    EXPECT_TRUE(readQueue(data + "/query.qel").empty());

    // Day 2: the Start menu opens the roulette by itself; its first spin is
    // free and wins the spell scroll (prize 4, id 106); then the ranking.
    const std::string out = play(data, kDay2, root_ + "/day2.png");
    const Record day2 = readRecord(data + "/rec.qel");
    EXPECT_EQ(day2.stage(), 5);
    EXPECT_EQ(day2.rouletteFree(), 0);
    EXPECT_EQ(day2.rouletteDate(), 20250311);
    EXPECT_EQ(day2.bagCount(106), day1.bagCount(106) + 1);
    EXPECT_EQ(day2.coins(), day1.coins());
    EXPECT_EQ(out.find("ranking request failed"), std::string::npos) << out;
    // The rows the ranking showed: the service's answer to this player. It
    // ranks players by the highest stage their reports show (the fourth
    // battle's) under the name the service knows them by (the first 8
    // characters of the user id, no nickname having been set).
    const std::string userId = readId(data + "/user.id");
    const std::vector<std::string> rows = rankingOf(data);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), "1," + userId + "," + userId.substr(0, 8) + ",0,4");
    // No report came on day 2 (no battle began).
    EXPECT_EQ(stored(data).size(), 5u);
}

// Killed at random moments of day 1, the game starts again from its last
// save: the restarted game reads the record the killed one left (never a
// damaged one), and every report saved before the kill is still queued or
// with the service afterwards.
TEST_F(Journey, AKilledGameGoesOnFromItsLastSave)
{
    // How long day 1 takes on this machine, to kill within it.
    const std::string reference = dir("reference");
    const auto t0 = std::chrono::steady_clock::now();
    std::string out;
    ASSERT_EQ(kfstest::runCommand(gameArgs(reference, kDay1.script, kDay1), out, 900), 0) << out;
    const double length = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    std::random_device entropy;
    const unsigned seed = entropy();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> when(0.02 * length, 0.98 * length);
    const Day later{"returning.txt", "23", "20250310120000"};
    for (int round = 0; round < 3; ++round) {
        const double delay = when(rng);
        SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(delay) + " of " +
                     std::to_string(length) + " s (random seed " + std::to_string(seed) + ")");
        const std::string data = dir("killed" + std::to_string(round));
        {
            kfstest::Subprocess game;
            std::string error;
            ASSERT_TRUE(game.start(gameArgs(data, kDay1.script, kDay1), root_ + "/killed.log", false,
                                   kfstest::RunAs{}, error))
                << error;
            std::this_thread::sleep_for(std::chrono::duration<double>(delay));
            game.signal(SIGKILL);
            int code = 0;
            ASSERT_TRUE(game.wait(30, code));
        }
        // What was saved when it died.
        const Record before = readRecord(data + "/rec.qel");
        const std::vector<std::string> queued = readQueue(data + "/query.qel");
        const std::vector<std::string> storedBefore = stored(data);
        std::printf("  killed after %.1f of %.1f s: %s, %zu reports queued, %zu with the service\n", delay,
                    length,
                    before.present ? ("stage " + std::to_string(before.stage())).c_str() : "no record",
                    queued.size(), storedBefore.size());

        ASSERT_EQ(kfstest::runCommand(gameArgs(data, later.script, later), out, 600), 0) << out;
        EXPECT_EQ(out.find("is damaged"), std::string::npos) << out;
        EXPECT_NE(access((data + "/rec.qel.damaged").c_str(), F_OK), 0) << "the record was damaged";
        if (before.present) {
            // The record the restarted game read is the one the killed game
            // saved last (the log shows its first 200 bytes).
            EXPECT_NE(out.find("has read content = " + before.text.substr(0, 200)), std::string::npos)
                << "saved: " << before.text << "\nread:\n"
                << out;
            EXPECT_EQ(readRecord(data + "/rec.qel").text, before.text);
        }
        // Nothing saved is lost: each report queued before the kill is still
        // queued or now with the service; a first start is reported again only
        // when no record had been saved.
        const std::vector<std::string> now = readQueue(data + "/query.qel");
        const std::vector<std::string> service = stored(data);
        std::multiset<std::string> everywhere(now.begin(), now.end());
        everywhere.insert(service.begin(), service.end());
        for (const std::string& e : queued) EXPECT_GE(everywhere.count(e), 1u) << e;
        for (const std::string& e : storedBefore) EXPECT_GE(everywhere.count(e), 1u) << e;
        size_t firstStarts = 0;
        for (const std::string& e : everywhere) firstStarts += e.rfind("1,", 0) == 0;
        const size_t before1 = std::count_if(queued.begin(), queued.end(),
                                             [](const std::string& e) { return e.rfind("1,", 0) == 0; }) +
                               std::count_if(storedBefore.begin(), storedBefore.end(),
                                             [](const std::string& e) { return e.rfind("1,", 0) == 0; });
        EXPECT_EQ(firstStarts, before.present ? before1 : before1 + 1);
    }
}

}  // namespace
}  // namespace kftest
