// The report queue against a real HTTP server on 127.0.0.1: batching, the
// "ok" rule, failures, time-outs, refusals, the back-off and the identity
// parameters.
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/scene/Director.h"
#include "game/net/Platform.h"
#include "game/net/httpHelper.h"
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
std::string query(char c, size_t n) { return std::string(n, c); }

struct Received {
    std::string target;                  // path and raw query
    std::multimap<std::string, std::string> params;  // decoded
};

}  // namespace

class ReportQueue : public StateFixture {
protected:
    enum class Mode { Ok, NotOk, Hang };

    void SetUp() override
    {
        StateFixture::SetUp();
        writeFile(dataPath("rec.qel"), iniHelper::defaultSaveRecord());  // not a first start
        Data::setQuestClock([this] { return now_; });
        server_.Get("/info.ashx", [this](const httplib::Request& req, httplib::Response& res) {
            Mode mode;
            {
                std::lock_guard lock(mutex_);
                received_.push_back({req.target, {req.params.begin(), req.params.end()}});
                mode = mode_;
            }
            if (mode == Mode::Hang) {
                std::unique_lock lock(mutex_);
                released_.wait_for(lock, std::chrono::seconds(20), [this] { return release_; });
            }
            if (answerDelayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answerDelayMs_.load()));
            res.set_content(mode == Mode::Ok ? "ok" : "<html>busy</html>", "text/plain");
        });
        server_.set_keep_alive_max_count(1);  // one request per connection: stop() need not wait
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        httpHelper::setServiceUrl("http://127.0.0.1:" + std::to_string(port_) + "/");
        d_ = load();
        ASSERT_TRUE(d_->pendingQueries.empty());
    }

    void TearDown() override
    {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
        server_.stop();
        if (thread_.joinable()) thread_.join();
        // Let answers still on their way arrive before the state goes.
        pumpFor(0.2);
        httpHelper::setServiceUrl("http://127.0.0.1:8088/");
        Platform::install(nullptr);
        StateFixture::TearDown();
    }

    void setMode(Mode m)
    {
        std::lock_guard lock(mutex_);
        mode_ = m;
    }

    size_t requests()
    {
        std::lock_guard lock(mutex_);
        return received_.size();
    }

    Received last()
    {
        std::lock_guard lock(mutex_);
        return received_.back();
    }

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
    double now_ = 1000;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    Mode mode_ = Mode::Ok;
    std::atomic<int> answerDelayMs_{0};
    std::vector<Received> received_;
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
    answerDelayMs_ = 300;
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
        now_ += wait - 0.1;
        for (int i = 0; i < 50; ++i) Data::getInstance();
        EXPECT_EQ(d_->queriesInFlight, 0) << "sent before the " << wait << " s wait was over";
        now_ += 0.1;
        Data::getInstance();
        EXPECT_GT(d_->queriesInFlight, 0) << "not sent after " << wait << " s";
        ASSERT_TRUE(pumpUntilAnswered());
    }
    EXPECT_EQ(d_->pendingQueries.size(), 6u);

    // The service comes back: the next batch goes after the wait, and an
    // "ok" ends the back-off.
    httpHelper::setServiceUrl("http://127.0.0.1:" + std::to_string(port_) + "/");
    now_ += 300;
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
