// The report queue against a real HTTP server on 127.0.0.1: batching, the
// "ok" rule, failures, time-outs, refusals, the back-off and the identity
// parameters.
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "engine/scene/Director.h"
#include "game/net/Platform.h"
#include "game/net/httpHelper.h"
#include "tests/game/net/LocalService.h"
#include "tests/game/state/StateFixture.h"

namespace {

// A platform whose identity values hold characters that would change a URL.
class AwkwardPlatform : public NonePlatform {
public:
    std::string getMyUUID() override { return "dev #1 x"; }
    std::string getVercode() override { return "17"; }
    std::string getMMChannel() override { return "ch&an=nel"; }
    std::string getUserId() override { return "u=1&gametype=9"; }
};

// A query of exactly n characters.
std::string query(char c, size_t n)
{
    return std::string(n, c);
}

}  // namespace

class ReportQueue : public StateFixture {
protected:
    using Mode = LocalService::Mode;

    void SetUp() override
    {
        StateFixture::SetUp();
        writeFile(dataPath("rec.qel"), iniHelper::defaultSaveRecord());  // not a first start
        service_.start();
        ASSERT_GT(service_.port(), 0);
        port_ = service_.port();
        httpHelper::setServiceUrl(service_.url());
        d_ = load();
        ASSERT_TRUE(d_->pendingQueries.empty());
    }

    void TearDown() override
    {
        service_.stop();
        // Let answers still on their way arrive before the state goes.
        pumpFor(0.2);
        httpHelper::setServiceUrl("http://127.0.0.1:8088/");
        Platform::install(nullptr);
        StateFixture::TearDown();
    }

    void setMode(Mode m) { service_.setMode(m); }
    size_t requests() { return service_.requests(); }
    Received last() { return service_.last(); }

    // Steps frames (which deliver the HTTP answers) until the batch in flight
    // is answered; false after `seconds` of real time.
    bool pumpUntilAnswered(double seconds = 10)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (d_->queriesInFlight > 0) {
            if (std::chrono::steady_clock::now() > end) return false;
            kf::Director::getInstance()->step(1.0f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    void pumpFor(double seconds)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            kf::Director::getInstance()->step(1.0f / 60);
            Data::getInstance();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::string store() { return readFile(dataPath("query.qel")); }

    // A port on which nothing listens.
    static int closedPort()
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        close(fd);
        return ntohs(a.sin_port);
    }

    Data* d_ = nullptr;
    LocalService service_;
    int port_ = 0;
};

TEST_F(ReportQueue, FourWaitTheFifthSendsThreeQueriesOfFortyCharacters)
{
    d_->setHttpQuery_save({query('a', 40), query('b', 40), query('c', 40), query('d', 40)});
    pumpFor(0.3);
    EXPECT_EQ(requests(), 0u);
    EXPECT_EQ(d_->queriesInFlight, 0);

    // A fifth query of 40 characters: 25 given plus "," and the time.
    d_->AddHttpQuery_save(query('e', 25));
    ASSERT_EQ(d_->pendingQueries.back().size(), 40u);
    Data::getInstance();
    EXPECT_EQ(d_->queriesInFlight, 3);  // 40, 81, then 122 characters
    ASSERT_TRUE(pumpUntilAnswered());
    ASSERT_EQ(requests(), 1u);
    Received r = last();
    EXPECT_EQ(r.params.find("i")->second, query('a', 40) + "|" + query('b', 40) + "|" + query('c', 40));
    EXPECT_EQ(r.target.substr(0, 13), "/info.ashx?i=");
    EXPECT_EQ(d_->pendingQueries, (std::vector<std::string>{query('d', 40), d_->pendingQueries[1]}));
    EXPECT_EQ(d_->pendingQueries[1].substr(0, 25), query('e', 25));
    EXPECT_EQ(store(), query('d', 40) + ";" + d_->pendingQueries[1]);
}

TEST_F(ReportQueue, OkRemovesOnlyWhatWasSentAndOneBatchFliesAtATime)
{
    service_.answerDelayMs = 300;
    d_->setHttpQuery_save({"q1", "q2", "q3", "q4", "q5", "q6"});
    for (int i = 0; i < 200; ++i) Data::getInstance();
    EXPECT_EQ(d_->queriesInFlight, 6);  // short queries: all six fit under 100 characters
    // Two reports are queued while the batch is on its way.
    d_->AddHttpQuery_save("2,3");
    d_->AddHttpQuery_save("2,4");
    for (int i = 0; i < 200; ++i) Data::getInstance();
    ASSERT_TRUE(pumpUntilAnswered());
    EXPECT_EQ(requests(), 1u);
    ASSERT_EQ(d_->pendingQueries.size(), 2u);
    EXPECT_EQ(d_->pendingQueries[0].substr(0, 4), "2,3,");
    EXPECT_EQ(d_->pendingQueries[1].substr(0, 4), "2,4,");
    EXPECT_EQ(d_->retryDelay(), 0);
}

TEST_F(ReportQueue, LongFirstEntryIsSentAlone)
{
    d_->setHttpQuery_save({query('x', 100), "a", "b", "c", "d"});
    Data::getInstance();
    EXPECT_EQ(d_->queriesInFlight, 1);
    ASSERT_TRUE(pumpUntilAnswered());
    EXPECT_EQ(last().params.find("i")->second, query('x', 100));
    EXPECT_EQ(d_->pendingQueries, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(ReportQueue, EmptyEntriesAreDroppedBeforeTheBatch)
{
    writeFile(dataPath("query.qel"), "a;;b;;c;d;;e");
    Data::resetForTests();
    iniHelper::resetForTests();
    d_ = load();  // loading already gives the queue its chance
    EXPECT_EQ(d_->pendingQueries, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(d_->queriesInFlight, 5);
    ASSERT_TRUE(pumpUntilAnswered());
    EXPECT_EQ(last().params.find("i")->second, "a|b|c|d|e");
    EXPECT_TRUE(d_->pendingQueries.empty());
    EXPECT_EQ(store(), "");
}

TEST_F(ReportQueue, AnswerOtherThanOkKeepsTheEntriesAtTheHead)
{
    setMode(Mode::NotOk);
    std::vector<std::string> q{"q1", "q2", "q3", "q4", "q5"};
    d_->setHttpQuery_save(q);
    Data::getInstance();
    ASSERT_TRUE(pumpUntilAnswered());
    EXPECT_EQ(d_->pendingQueries, q);
    EXPECT_EQ(store(), "q1;q2;q3;q4;q5");
    EXPECT_EQ(d_->retryDelay(), 5);
}

TEST_F(ReportQueue, RefusedConnectionRotatesOneEntryAndBacksOff)
{
    httpHelper::setServiceUrl("http://127.0.0.1:" + std::to_string(closedPort()) + "/");
    d_->setHttpQuery_save({"q1", "q2", "q3", "q4", "q5", "q6"});
    Data::getInstance();
    ASSERT_TRUE(pumpUntilAnswered());
    EXPECT_EQ(d_->pendingQueries, (std::vector<std::string>{"q2", "q3", "q4", "q5", "q6", "q1"}));
    EXPECT_EQ(store(), "q2;q3;q4;q5;q6;q1");
    EXPECT_TRUE(logged("http error return recived then try to send next one"));

    // The waits double while the failures go on, up to five minutes.
    const double waits[] = {5, 10, 20, 40, 80, 160, 300, 300};
    for (double wait : waits) {
        EXPECT_EQ(d_->retryDelay(), wait);
        kf::WallClock::advance(wait - 0.1);
        for (int i = 0; i < 50; ++i) Data::getInstance();
        EXPECT_EQ(d_->queriesInFlight, 0) << "sent before the " << wait << " s wait was over";
        kf::WallClock::advance(0.1);
        Data::getInstance();
        EXPECT_GT(d_->queriesInFlight, 0) << "not sent after " << wait << " s";
        ASSERT_TRUE(pumpUntilAnswered());
    }
    EXPECT_EQ(d_->pendingQueries.size(), 6u);

    // The service comes back: the next batch goes after the wait, and an
    // "ok" ends the back-off.
    httpHelper::setServiceUrl("http://127.0.0.1:" + std::to_string(port_) + "/");
    kf::WallClock::advance(300);
    Data::getInstance();
    ASSERT_TRUE(pumpUntilAnswered());
    EXPECT_EQ(d_->retryDelay(), 0);
    EXPECT_TRUE(d_->pendingQueries.empty());
    d_->setHttpQuery_save({"r1", "r2", "r3", "r4", "r5"});
    Data::getInstance();
    EXPECT_EQ(d_->queriesInFlight, 5);  // no wait after an "ok"
    ASSERT_TRUE(pumpUntilAnswered());
}

TEST_F(ReportQueue, ServiceThatNeverAnswersTimesOut)
{
    setMode(Mode::Hang);
    d_->setHttpQuery_save({"q1", "q2", "q3", "q4", "q5"});
    Data::getInstance();
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(pumpUntilAnswered(15));
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, 4.5);
    EXPECT_LT(took, 9.0);
    EXPECT_EQ(d_->pendingQueries, (std::vector<std::string>{"q2", "q3", "q4", "q5", "q1"}));
    EXPECT_EQ(d_->retryDelay(), 5);
}

TEST_F(ReportQueue, IdentityAndBatchArePercentEncoded)
{
    Platform::install(std::make_unique<AwkwardPlatform>());
    d_->setHttpQuery_save({"2,1,20260101000000", "q&x=1", "q#2", "q 3", "q%4"});
    Data::getInstance();
    ASSERT_TRUE(pumpUntilAnswered());
    Received r = last();
    std::multimap<std::string, std::string> want{{"i", "2,1,20260101000000|q&x=1|q#2|q 3|q%4"},
                                                 {"userid", "u=1&gametype=9"},
                                                 {"uuid", "dev #1 x"},
                                                 {"gametype", "0"},
                                                 {"channel", "ch&an=nel"}};
    EXPECT_EQ(r.params, want);
    EXPECT_EQ(r.target.find(' '), std::string::npos);
    EXPECT_EQ(r.target.find('#'), std::string::npos);
}

TEST_F(ReportQueue, FirstStartQueryCarriesVersionAndChannel)
{
    Platform::install(std::make_unique<AwkwardPlatform>());
    d_->AddHttpQuery_save("1");
    d_->AddHttpQuery_save("2,5");
    EXPECT_EQ(d_->pendingQueries[0], "1,0,17,ch&an=nel," + kf::WallClock::format("%Y%m%d%H%M%S"));
    EXPECT_EQ(d_->pendingQueries[1], "2,5," + kf::WallClock::format("%Y%m%d%H%M%S"));
    EXPECT_EQ(store(), d_->pendingQueries[0] + ";" + d_->pendingQueries[1]);
    // The queue survives a restart through its store.
    std::vector<std::string> before = d_->pendingQueries;
    Data::resetForTests();
    iniHelper::resetForTests();
    d_ = load();
    EXPECT_EQ(d_->pendingQueries, before);
}

// A platform whose version code and channel hold the store's, the batch's
// and the query's own separators.
class SeparatorPlatform : public NonePlatform {
public:
    std::string getVercode() override { return "1,7"; }
    std::string getMMChannel() override { return "a;b|c"; }
};

TEST_F(ReportQueue, PlatformValuesCannotSplitAQuery)
{
    Platform::install(std::make_unique<SeparatorPlatform>());
    d_->AddHttpQuery_save("1");
    ASSERT_EQ(d_->pendingQueries.size(), 1u);
    EXPECT_EQ(d_->pendingQueries[0], "1,0,1_7,a_b_c," + kf::WallClock::format("%Y%m%d%H%M%S"));
    // Still one entry after a restart.
    Data::resetForTests();
    iniHelper::resetForTests();
    d_ = load();
    EXPECT_EQ(d_->pendingQueries.size(), 1u);
}

// Past 10000 reports the oldest waiting ones go (one log line), never those
// in flight: the answer removes the sent ones by their count.
TEST_F(ReportQueue, QueueKeepsTheNewestTenThousand)
{
    std::vector<std::string> many;
    for (int i = 0; i < 10005; ++i) many.push_back("q" + std::to_string(i));
    d_->setHttpQuery_save(many);
    ASSERT_EQ(d_->pendingQueries.size(), Data::kMaxPendingQueries);
    EXPECT_EQ(d_->pendingQueries.front(), "q5");
    EXPECT_EQ(d_->pendingQueries.back(), "q10004");
    for (int i = 0; i < 3; ++i) d_->AddHttpQuery_save("2," + std::to_string(i));
    EXPECT_EQ(d_->pendingQueries.size(), Data::kMaxPendingQueries);
    EXPECT_EQ(d_->pendingQueries.front(), "q8");
    EXPECT_EQ(std::count_if(logLines_.begin(), logLines_.end(),
                            [](const std::string& l) {
                                return l.find("the report queue holds 10000") != std::string::npos;
                            }),
              1);
    std::string stored = store();
    EXPECT_EQ(std::count(stored.begin(), stored.end(), ';'), 9999);

    Data::getInstance();  // a batch goes
    size_t sent = static_cast<size_t>(d_->queriesInFlight);
    ASSERT_GT(sent, 1u);
    std::vector<std::string> flying(d_->pendingQueries.begin(), d_->pendingQueries.begin() + long(sent));
    std::string nextWaiting = d_->pendingQueries[sent + 1];
    d_->AddHttpQuery_save("2,9");
    EXPECT_TRUE(std::equal(flying.begin(), flying.end(), d_->pendingQueries.begin()));
    EXPECT_EQ(d_->pendingQueries[sent], nextWaiting);  // the oldest waiting one went
    ASSERT_TRUE(pumpUntilAnswered());
    EXPECT_EQ(last().params.find("i")->second.substr(0, 6), "q8|q9|");
    EXPECT_EQ(d_->pendingQueries.front(), nextWaiting);
    EXPECT_EQ(d_->pendingQueries.size(), Data::kMaxPendingQueries - sent);
}

TEST_F(ReportQueue, DamagedEntriesAreDroppedAtLoad)
{
    std::string bad[] = {std::string("nul\0inside", 10), "control\x01char", "del\x7f", std::string(600, 'x')};
    std::string text =
        "good1;" + bad[0] + ";good2;" + bad[1] + ";good3;" + bad[2] + ";good4;" + bad[3] + ";good5";
    writeFile(dataPath("query.qel"), text);
    d_ = reload();
    EXPECT_TRUE(logged("query.qel: 4 damaged reports dropped"));
    EXPECT_EQ(d_->queriesInFlight, 5);
    ASSERT_TRUE(pumpUntilAnswered());
    EXPECT_EQ(last().params.find("i")->second, "good1|good2|good3|good4|good5");
    EXPECT_EQ(store(), "");
    // Nor can the game queue one.
    EXPECT_FALSE(Data::isWholeQuery("a|b"));
    EXPECT_FALSE(Data::isWholeQuery("a;b"));
    EXPECT_TRUE(Data::isWholeQuery("2,5,20260101000000"));
    d_->AddHttpQuery_save("2,x|y");
    EXPECT_TRUE(d_->pendingQueries.empty());
}

TEST_F(ReportQueue, OversizedStoreKeepsItsNewestReports)
{
    std::string text;
    int n = 0;
    while (text.size() < (9u << 20)) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "2,1,%016d", n++);
        text += (text.empty() ? "" : ";") + std::string(entry);
    }
    writeFile(dataPath("query.qel"), text);
    d_ = reload();
    EXPECT_TRUE(logged("query.qel has more than 8388608 bytes: only its newest reports are read"));
    ASSERT_EQ(d_->pendingQueries.size(), Data::kMaxPendingQueries);
    char newest[32];
    std::snprintf(newest, sizeof newest, "2,1,%016d", n - 1);
    EXPECT_EQ(d_->pendingQueries.back(), newest);
    for (const auto& q : d_->pendingQueries) ASSERT_EQ(q.size(), 20u) << "a cut entry: " << q;
    pumpUntilAnswered();
}

// The rest after a failure is wall-clock time: frames alone (a battle left
// running, a paused game) do not shorten it, and a clock set back does not
// stretch it. The queue's own timer sends when it is over.
TEST_F(ReportQueue, BackOffCountsOnTheWallClock)
{
    setMode(Mode::NotOk);
    d_->setHttpQuery_save({"q1", "q2", "q3", "q4", "q5"});
    Data::getInstance();
    ASSERT_TRUE(pumpUntilAnswered());
    ASSERT_EQ(requests(), 1u);
    ASSERT_EQ(d_->retryDelay(), 5);
    auto frames = [](double seconds) {
        for (int i = 0; i < int(seconds * 60); ++i) kf::Director::getInstance()->step(1.0f / 60);
    };
    frames(10);
    EXPECT_EQ(d_->queriesInFlight, 0);
    EXPECT_EQ(requests(), 1u);

    // Sent: in flight, or already answered by the local server while the
    // frames ran.
    auto sent = [&](size_t before) { return d_->queriesInFlight > 0 || requests() > before; };
    kf::WallClock::advance(5);
    frames(1.1);  // the timer looks once a second
    EXPECT_TRUE(sent(1));
    ASSERT_TRUE(pumpUntilAnswered());
    EXPECT_EQ(requests(), 2u);
    ASSERT_EQ(d_->retryDelay(), 10);

    // An hour back: the ten seconds start again from the new time.
    kf::WallClock::advance(-3600);
    frames(1.1);
    ASSERT_TRUE(pumpUntilAnswered());
    EXPECT_EQ(requests(), 2u);
    kf::WallClock::advance(10);
    frames(1.1);
    EXPECT_TRUE(sent(2));
    ASSERT_TRUE(pumpUntilAnswered());
    EXPECT_EQ(requests(), 3u);
}

TEST(HttpHelper, UrlEncodingAndServiceAddress)
{
    EXPECT_EQ(httpHelper::urlEncode("aZ09-_.~"), "aZ09-_.~");
    EXPECT_EQ(httpHelper::urlEncode("a b&c=d#e|f,g%"), "a%20b%26c%3Dd%23e%7Cf%2Cg%25");
    EXPECT_EQ(httpHelper::urlEncode("\xC3\xA9"), "%C3%A9");
    httpHelper::setServiceUrl("http://example.test:9000");
    EXPECT_EQ(httpHelper::serviceUrl("rank.ashx"), "http://example.test:9000/rank.ashx");
    httpHelper::setServiceUrl("http://127.0.0.1:8088/");
    EXPECT_EQ(httpHelper::getServiceUrl(), "http://127.0.0.1:8088/");
}
