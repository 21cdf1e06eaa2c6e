// The service against each of its stores: idempotent storing, refusals,
// the ranking, nicknames, hostile requests, an outage of the database, two
// services on one database, the status page and the schema.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <set>
#include <tuple>

#include "tests/service/ServiceFixture.h"

TYPED_TEST_SUITE(ServiceSuite, Backends, BackendNames);

namespace {

std::string battle(int stage, int second)
{
    return "2," + std::to_string(stage) + ",202601011200" + std::to_string(10 + second);
}

std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

}  // namespace

TYPED_TEST(ServiceSuite, BatchSentAgainStoresNothingTwice)
{
    std::vector<std::string> batch{"1,0,17,test,20260101120000", battle(3, 1), battle(4, 2)};
    for (int i = 0; i < 2; ++i) {
        Reply r = this->report("u1", batch);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "ok");
    }
    // The game's queue moved on: the next batch repeats two entries and adds one.
    Reply r = this->report("u1", {battle(4, 2), battle(3, 1), battle(5, 3)});
    EXPECT_EQ(r.body, "ok");
    // An entry repeated inside one batch is still one report.
    EXPECT_EQ(this->report("u1", {battle(6, 4), battle(6, 4)}).body, "ok");

    std::vector<std::string> got = this->reportsOf("u1");
    std::multiset<std::string> stored(got.begin(), got.end());
    EXPECT_EQ(stored,
              (std::multiset<std::string>{batch[0], battle(3, 1), battle(4, 2), battle(5, 3), battle(6, 4)}));
    // The same entry from another device or player is a report of its own.
    EXPECT_EQ(this->report("u1", {battle(3, 1)}, "dev-2").body, "ok");
    EXPECT_EQ(this->report("u2", {battle(3, 1)}).body, "ok");
    EXPECT_EQ(this->storedReports(), 7);
}

TYPED_TEST(ServiceSuite, MalformedEntryRefusesTheWholeBatch)
{
    const std::string good = battle(3, 1);
    const std::vector<std::string> bad{
        "2,0,20260101120000",         // stage 0
        "2,x,20260101120000",         // not digits
        "2,1234567,20260101120000",   // too many digits
        "2,-3,20260101120000",        //
        "2,3,2026010112000",          // 13-digit time
        "2,3,2026010112000a",         //
        "2,3",                        // no time
        "2,3,20260101120000,9",       // a field too many
        "1,0,17,20260101120000",      // first start without channel
        "1,x,17,ch,20260101120000",   // game type not digits
        "1,0,1.7,ch,20260101120000",  // version code not digits
        "3,1,20260101120000",         // unknown kind
        "",                           // empty entry ("a||b")
        "2,3,20260101120000 ",        //
        std::string(161, '2'),        // too long
    };
    for (const std::string& entry : bad) {
        Reply r = this->report("u1", {good, entry});
        EXPECT_EQ(r.status, 400) << entry;
        EXPECT_NE(r.body, "ok") << entry;
    }
    EXPECT_NE(this->main_.get("/info.ashx?userid=u1&uuid=d&gametype=0&channel=c").body, "ok");  // no batch
    EXPECT_NE(this->main_.get("/info.ashx?i=&userid=u1&uuid=d&gametype=0&channel=c").body, "ok");
    EXPECT_NE(
        this->main_.get("/info.ashx?i=2%2C3%2C20260101120000%7C&userid=u1&uuid=d&gametype=0&channel=c").body,
        "ok");  // a trailing separator
    EXPECT_TRUE(this->reportsOf("u1").empty());
    EXPECT_EQ(this->storedReports(), 0);
}

TYPED_TEST(ServiceSuite, RankingGivesTheTopTwentyAndReferenceRows)
{
    // 600 players, stages with many ties, stored in one go (same receipt
    // time, so ties go by user id); user ids out of order.
    std::vector<std::pair<int, std::string>> players;
    std::vector<kfs::Submission> subs;
    unsigned seed = 12345;
    for (int i = 0; i < 600; ++i) {
        seed = seed * 1103515245 + 12345;
        int stage = 1 + static_cast<int>((seed >> 8) % 300);
        char id[32];
        std::snprintf(id, sizeof id, "%08x%04d", (seed >> 4) & 0xfffffff, i);
        players.emplace_back(stage, id);
        kfs::Submission s;
        s.identity = {id, "dev", "0", "test"};
        for (int st : {1, stage, stage / 2 + 1}) {
            std::vector<kfs::Report> r;
            std::string error;
            ASSERT_TRUE(kfs::parseBatch(battle(st, st % 50), r, error)) << error;
            s.reports.push_back(r[0]);
        }
        subs.push_back(std::move(s));
    }
    std::string error;
    ASSERT_TRUE(this->main_.store->store(subs, 1767268800000000, error)) << error;
    // A player with a first start only is not ranked.
    EXPECT_EQ(this->report("fresh", {"1,0,17,test,20260101120000"}).body, "ok");

    std::sort(players.begin(), players.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::string want;
    for (int i = 0; i < 20; ++i)
        want += (i ? "|" : "") + std::to_string(i + 1) + "," + players[i].second + "," +
                players[i].second.substr(0, 8) + ",0," + std::to_string(players[i].first);
    for (int rank : {30, 50, 100, 200, 500})
        want += "|" + std::to_string(rank) + ",,,0," + std::to_string(players[rank - 1].first);
    Reply r = this->rank();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, want);
    ASSERT_EQ(split(r.body, '|').size(), 25u);
    for (const std::string& row : split(r.body, '|')) EXPECT_EQ(split(row, ',').size(), 5u) << row;
}

TYPED_TEST(ServiceSuite, FewPlayersGiveFewerRowsAndTiesGoToWhoGotThereFirst)
{
    EXPECT_EQ(this->rank().body, "");
    // "bob" reaches stage 50 before "alice" does.
    EXPECT_EQ(this->report("bob", {battle(50, 1)}).body, "ok");
    EXPECT_EQ(this->report("alice", {battle(50, 2)}).body, "ok");
    EXPECT_EQ(this->rank().body, "1,bob,bob,0,50|2,alice,alice,0,50");
    // A lower stage later does not lower the best; a higher one moves alice up.
    EXPECT_EQ(this->report("bob", {battle(10, 3)}).body, "ok");
    EXPECT_EQ(this->report("alice", {battle(51, 4)}).body, "ok");
    EXPECT_EQ(this->rank().body, "1,alice,alice,0,51|2,bob,bob,0,50");

    // 45 players: the top 20 and the 30th; nothing at 50 and below.
    for (int i = 0; i < 43; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "p%02d", i);
        ASSERT_EQ(this->report(id, {battle(49 - i, 5)}).body, "ok");
    }
    std::vector<std::string> rows = split(this->rank().body, '|');
    ASSERT_EQ(rows.size(), 21u);
    EXPECT_EQ(rows[2], "3,p00,p00,0,49");
    EXPECT_EQ(rows[20], "30,,,0," + std::to_string(49 - 27));
}

TYPED_TEST(ServiceSuite, NicknamesAndHeroesFromTheOperatorAndTheSeed)
{
    EXPECT_EQ(this->report("0123456789abcdef", {battle(30, 1)}).body, "ok");
    EXPECT_EQ(this->report("plain", {battle(20, 1)}).body, "ok");
    EXPECT_EQ(this->rank().body, "1,0123456789abcdef,01234567,0,30|2,plain,plain,0,20");

    std::string error;
    ASSERT_TRUE(this->main_.store->setNickname("0123456789abcdef", "Ren\xC3\xA9", error)) << error;
    std::vector<kfs::SeedPlayer> seed{
        {"plain", "Plainly", 3, 5}, {"seeded", "Demo", 4, 25}, {"idle", "Nobody", 2, 0}};
    ASSERT_TRUE(this->main_.store->seed(seed, 1767268800000000, error)) << error;
    const std::string want = "1,0123456789abcdef,Ren\xC3\xA9,0,30|2,seeded,Demo,4,25|3,plain,Plainly,3,20";
    EXPECT_EQ(this->rank().body, want);  // a seeded stage below the reports' does not lower it
    // The same seed again changes nothing; a new nickname replaces the old.
    ASSERT_TRUE(this->main_.store->seed(seed, 1767268900000000, error)) << error;
    EXPECT_EQ(this->rank().body, want);
    ASSERT_TRUE(this->main_.store->setNickname("seeded", "Demo2", error)) << error;
    EXPECT_EQ(split(this->rank().body, '|')[1], "2,seeded,Demo2,4,25");
}

TYPED_TEST(ServiceSuite, OversizeAndHostileRequestsAreRefusedBeforeTheStore)
{
    const std::string id = "&uuid=d&gametype=0&channel=c";
    const std::string one = "i=2%2C3%2C20260101120000";
    struct Case {
        std::string target;
        int status;
    };
    const std::vector<Case> cases{
        {"/info.ashx?" + one + "&userid=" + std::string(9000, 'a') + id,
         414},  // longer than a request line may be
        {"/info.ashx?i=" + std::string(4100, '2') + "&userid=u" + id, 400},    // a batch past its bound
        {"/info.ashx?" + one + "&userid=" + std::string(65, 'a') + id, 400},   // user id past 64
        {"/info.ashx?" + one + "&userid=a%2Cb" + id, 400},                     // a separator in the user id
        {"/info.ashx?" + one + "&userid=a%7Cb" + id, 400},                     //
        {"/info.ashx?" + one + "&userid=a%00b" + id, 400},                     // a zero byte
        {"/info.ashx?" + one + "&userid=a%0Ab" + id, 400},                     // a line break
        {"/info.ashx?" + one + "&userid=%FF%FE" + id, 400},                    // not UTF-8
        {"/info.ashx?" + one + "&userid=a%G1" + id, 400},                      // a broken escape
        {"/info.ashx?" + one + "&userid=a%4" + id, 400},                       //
        {"/info.ashx?" + one + "&userid=a&userid=b" + id, 400},                // two user ids
        {"/info.ashx?" + one + "&userid=u&uuid=d&gametype=0", 400},            // no channel
        {"/info.ashx?" + one + "&userid=u&uuid=d&gametype=x&channel=c", 400},  // game type not digits
        {"/info.ashx?" + one + "&userid=u&uuid=" + std::string(65, 'd') + "&gametype=0&channel=c", 400},
        {"/info.ashx?i=2%2C3%2C20260101120000%7C" + std::string(66 * 4, '|') + "&userid=u" + id, 400},
        {"/rank.ashx?userid=a%00" + id, 400},
        {"/rank.ashx", 400},
        {"/info.ashx.bak?" + one + "&userid=u" + id, 404},
        {"/infoXashx?" + one + "&userid=u" + id, 404},
        {"/../etc/passwd", 404},
        {"/admin", 404},
    };
    for (const Case& c : cases) {
        Reply r = this->main_.get(c.target);
        EXPECT_EQ(r.status, c.status) << c.target.substr(0, 120);
        EXPECT_NE(r.body, "ok") << c.target.substr(0, 120);
    }
    EXPECT_EQ(this->storedReports(), 0);

    // Values that look like SQL are only values.
    const std::string sly = "x' OR '1'='1";
    EXPECT_EQ(this->report(sly, {battle(7, 1)}, "d'); DROP TABLE reports --").status, 400);  // ";" is refused
    EXPECT_EQ(this->report(sly, {battle(7, 1)}, "d') DROP TABLE reports --").body, "ok");
    EXPECT_EQ(this->reportsOf(sly), (std::vector<std::string>{battle(7, 1)}));
    EXPECT_TRUE(this->reportsOf("x").empty());
    EXPECT_EQ(this->rank().body, "1,x' OR '1'='1,x' OR '1,0,7");
    // Quotes, backslashes and braces (which mean something in an array
    // literal) are kept as they are too.
    const std::string braces = "q\"{a}\\\"}";
    EXPECT_EQ(this->report(braces, {battle(6, 2)}, "{\"x\" \\ NULL}").body, "ok");
    EXPECT_EQ(this->reportsOf(braces), (std::vector<std::string>{battle(6, 2)}));
    EXPECT_EQ(this->storedReports(), 2);
    // A body on a GET is bounded too.
    httplib::Client c("127.0.0.1", this->main_.service->port());
    c.set_read_timeout(10, 0);
    auto big =
        c.Post(("/info.ashx?" + one + "&userid=u" + id).c_str(), std::string(100000, 'x'), "text/plain");
    ASSERT_TRUE(big);
    EXPECT_NE(big->body, "ok");
    EXPECT_EQ(this->storedReports(), 2);
}

TYPED_TEST(ServiceSuite, StoreOutageIsNeverAnsweredOkAndReportsAreTakenAfter)
{
    EXPECT_EQ(this->report("u1", {battle(1, 1)}).body, "ok");
    std::string error;
    ASSERT_TRUE(this->backend_.breakStore(error)) << error;
    Reply during = this->report("u1", {battle(2, 2), battle(3, 3)});
    EXPECT_EQ(during.status, 503);
    EXPECT_NE(during.body, "ok");
    Reply health = this->main_.get("/healthz");
    EXPECT_EQ(health.status, TypeParam::kReadsDuringOutage ? 200 : 503);

    ASSERT_TRUE(this->backend_.mendStore(error)) << error;
    // The same batch again (the game kept it) and a new one.
    EXPECT_EQ(this->report("u1", {battle(2, 2), battle(3, 3)}).body, "ok");
    EXPECT_EQ(this->report("u1", {battle(4, 4)}).body, "ok");
    EXPECT_EQ(this->main_.get("/healthz").status, 200);
    EXPECT_EQ(this->reportsOf("u1"),
              (std::vector<std::string>{battle(1, 1), battle(2, 2), battle(3, 3), battle(4, 4)}));
    EXPECT_EQ(this->rank().body, "1,u1,u1,0,4");
}

TYPED_TEST(ServiceSuite, TwoServicesShareOneDatabase)
{
    RunningService second;
    std::string error;
    ASSERT_TRUE(second.start(this->backend_.url(), error)) << error;
    EXPECT_EQ(this->report("u1", {battle(5, 1)}).body, "ok");
    // The game resends the batch and it lands on the other service.
    EXPECT_EQ(second.get(this->reportTarget("u1", {battle(5, 1)})).body, "ok");
    // Each answers from the database, not from what it saw itself.
    EXPECT_EQ(second.get("/rank.ashx?userid=u1&uuid=d&gametype=0&channel=c").body, "1,u1,u1,0,5");
    EXPECT_EQ(second.get(this->reportTarget("u2", {battle(9, 2)})).body, "ok");
    EXPECT_EQ(this->rank().body, "1,u2,u2,0,9|2,u1,u1,0,5");

    // Eight clients, half on each service, send overlapping batches at once.
    std::atomic<int> notOk{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t)
        clients.emplace_back([&, t] {
            const RunningService& to = t % 2 ? second : this->main_;
            for (int i = 0; i < 25; ++i) {
                // Client t sends entries i and i+1 of player (t / 2): its
                // neighbour on the other service sends the same ones.
                std::string user = "c" + std::to_string(t / 2);
                Reply r =
                    to.get(this->reportTarget(user, {battle(i + 1, i % 40), battle(i + 2, (i + 1) % 40)}));
                if (r.body != "ok") ++notOk;
            }
        });
    for (auto& c : clients) c.join();
    EXPECT_EQ(notOk, 0);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(this->reportsOf("c" + std::to_string(p)).size(), 26u) << p;
    EXPECT_EQ(this->storedReports(), 2 + 4 * 26);
}

TYPED_TEST(ServiceSuite, StatusPageAndHealth)
{
    EXPECT_EQ(this->report("u1", {"1,0,17,test,20260101120000", battle(3, 1), battle(4, 2)}).body, "ok");
    std::string error;
    ASSERT_TRUE(this->main_.store->setNickname("u1", "<b>Tom & \"Jerry\"</b>", error)) << error;
    Reply page = this->main_.get("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<b>1</b> players"), std::string::npos);
    EXPECT_NE(page.body.find("<b>3</b> reports"), std::string::npos);
    EXPECT_NE(page.body.find("&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(page.body.find("<b>Tom"), std::string::npos);
    EXPECT_EQ(page.body.find("<script"), std::string::npos);
    // Today's row: one first start, two battle starts.
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
    EXPECT_NE(page.body.find(std::string("<td>") + day + "</td><td class=\"n\">1</td><td class=\"n\">2</td>"),
              std::string::npos)
        << page.body;
    Reply health = this->main_.get("/healthz");
    EXPECT_EQ(health.status, 200);
}

TYPED_TEST(ServiceSuite, SchemaIsMadeOnceAndANewerOneIsRefused)
{
    EXPECT_EQ(this->report("u1", {battle(3, 1)}).body, "ok");
    std::string error;
    {
        // Opening again (a restart) keeps the data.
        std::unique_ptr<kfs::Store> again = kfs::openStore(this->backend_.url(), error);
        ASSERT_TRUE(again) << error;
        std::vector<std::string> entries;
        ASSERT_TRUE(again->reportsOf("u1", entries, error));
        EXPECT_EQ(entries, (std::vector<std::string>{battle(3, 1)}));
    }
    ASSERT_TRUE(this->backend_.exec("UPDATE schema_version SET version = 99", error)) << error;
    EXPECT_FALSE(kfs::openStore(this->backend_.url(), error));
    EXPECT_NE(error.find("schema version 99 is newer"), std::string::npos) << error;
}

TEST(PostgresSchema, VersionOneDatabaseIsMigratedWithItsReports)
{
    PostgresBackend pg;
    std::string error;
    ASSERT_TRUE(pg.setUp(error)) << error;
    // The schema and rows as the first release of the service left them.
    ASSERT_TRUE(pg.exec(R"sql(
CREATE TABLE schema_version (version INTEGER NOT NULL);
INSERT INTO schema_version VALUES (1);
CREATE TABLE reports (
    id BIGSERIAL PRIMARY KEY,
    userid TEXT COLLATE "C" NOT NULL,
    uuid TEXT COLLATE "C" NOT NULL,
    gametype TEXT NOT NULL,
    channel TEXT NOT NULL,
    entry TEXT COLLATE "C" NOT NULL,
    kind SMALLINT NOT NULL,
    stage INTEGER NOT NULL,
    queued_at TEXT NOT NULL,
    received_at BIGINT NOT NULL,
    received_day INTEGER NOT NULL,
    UNIQUE (userid, uuid, entry)
);
CREATE INDEX reports_day ON reports (received_day, kind);
CREATE TABLE players (
    userid TEXT COLLATE "C" PRIMARY KEY,
    nickname TEXT,
    hero INTEGER NOT NULL DEFAULT 0,
    best_stage INTEGER NOT NULL DEFAULT 0,
    reached_at BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX players_rank ON players (best_stage DESC, reached_at, userid);
INSERT INTO reports (userid, uuid, gametype, channel, entry, kind, stage, queued_at, received_at, received_day)
VALUES ('u1', 'dev-1', '0', 'test', '2,4,20260101120010', 2, 4, '20260101120010', 1767268800000000, 20260101),
       ('u1', 'dev-1', '0', 'test', '2,5,20260101120020', 2, 5, '20260101120020', 1767268800000000, 20260101);
INSERT INTO players (userid, nickname, best_stage, reached_at) VALUES ('u1', 'Old', 5, 1767268800000000);
)sql",
                        error))
        << error;

    std::unique_ptr<kfs::Store> store = kfs::openStore(pg.url(), error);
    ASSERT_TRUE(store) << error;
    EXPECT_TRUE(
        pg.exec("DO $$ BEGIN IF (SELECT version FROM schema_version) <> 2 THEN RAISE EXCEPTION "
                "'not migrated'; END IF; END $$",
                error))
        << error;
    // The old reports still count as stored: sent again, they add nothing.
    kfs::Submission again;
    again.identity = {"u1", "dev-1", "0", "test"};
    ASSERT_TRUE(
        kfs::parseBatch("2,5,20260101120020|2,4,20260101120010|2,7,20260101120030", again.reports, error))
        << error;
    ASSERT_TRUE(store->store({again}, 1767268900000000, error)) << error;
    std::vector<std::string> entries;
    ASSERT_TRUE(store->reportsOf("u1", entries, error)) << error;
    EXPECT_EQ(entries,
              (std::vector<std::string>{"2,4,20260101120010", "2,5,20260101120020", "2,7,20260101120030"}));
    kfs::Status status;
    ASSERT_TRUE(store->status(status, 1, 1767268900000000, error)) << error;
    EXPECT_EQ(status.reports, 3);
    ASSERT_EQ(status.ranking.top.size(), 1u);
    EXPECT_EQ(status.ranking.top[0].nickname, "Old");
    EXPECT_EQ(status.ranking.top[0].stage, 7);
}
