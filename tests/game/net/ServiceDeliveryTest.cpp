// The report queue against the real game service: a keepfire-service
// process started here over a temporary SQLite file. Every queued report is
// stored exactly once, also when an answer is lost and the game sends the
// batch again, and the store file ends empty.
#include <signal.h>

#include <chrono>
#include <set>
#include <thread>

#include "engine/core/Clock.h"
#include "engine/scene/Director.h"
#include "game/net/Platform.h"
#include "game/net/httpHelper.h"
#include "server/Store.h"
#include "tests/game/state/StateFixture.h"
#include "tests/support/service/ServiceProcess.h"

namespace {

const char* const kUserId = "0a1b2c3d4e5f6a7b";

class DesktopLikePlatform : public NonePlatform {
public:
    std::string getMyUUID() override { return "6f1c2d3e-0000-4000-8000-00000000abcd"; }
    std::string getVercode() override { return "100"; }
    std::string getMMChannel() override { return "desktop"; }
    std::string getUserId() override { return kUserId; }
};

}  // namespace

class ServiceDelivery : public StateFixture {
protected:
    void SetUp() override
    {
        StateFixture::SetUp();
        writeFile(dataPath("rec.qel"), iniHelper::defaultSaveRecord());  // not a first start
        Platform::install(std::make_unique<DesktopLikePlatform>());
        db_ = "sqlite:" + dir_ + "/service.db";
        std::string error;
        ASSERT_TRUE(service_.start({"--listen", "127.0.0.1:0", "--db", db_, "--threads", "4"}, error))
            << error;
        httpHelper::setServiceUrl(service_.url());
        d_ = load();
    }

    void TearDown() override
    {
        pumpFor(0.2);  // answers still on their way arrive before the state goes
        service_.stop();
        httpHelper::setServiceUrl("http://127.0.0.1:8088/");
        Platform::install(nullptr);
        StateFixture::TearDown();
    }

    // Queues a report a second after the one before (the game stamps each
    // with the wall clock).
    void queue(const std::string& query)
    {
        kf::WallClock::set(1767225600 + static_cast<int64_t>(++queued_));
        d_->AddHttpQuery_save(query);
        expected_.insert(d_->pendingQueries.back());
    }

    void step()
    {
        kf::Director::getInstance()->step(1.0f / 60);
        Data::getInstance();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    void pumpFor(double seconds)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) step();
    }

    // Plays frames until nothing more would be sent (the queue holds fewer
    // entries than a batch needs and none is in flight); false after `seconds`.
    bool pumpUntilDelivered(double seconds)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (d_->queriesInFlight > 0 || d_->pendingQueries.size() >= 5) {
            if (std::chrono::steady_clock::now() > end) return false;
            step();
        }
        return true;
    }

    std::multiset<std::string> stored()
    {
        std::string error;
        std::unique_ptr<kfs::Store> store = kfs::openStore(db_, error);
        EXPECT_TRUE(store) << error;
        std::vector<std::string> entries;
        if (store) {
            EXPECT_TRUE(store->reportsOf(kUserId, entries, error)) << error;
        }
        return {entries.begin(), entries.end()};
    }

    Data* d_ = nullptr;
    std::string db_;
    kfstest::ServiceProcess service_{KFS_SERVICE_BINARY};
    int queued_ = 0;
    std::set<std::string> expected_;
};

TEST_F(ServiceDelivery, EveryQueuedReportIsStoredOnceAndTheQueueEmpties)
{
    // A first start and ten battles: two batches (the first start's entry
    // is longer, so the first batch holds five, the second six).
    queue("1");
    for (int stage = 1; stage <= 10; ++stage) queue("2," + std::to_string(stage));
    ASSERT_TRUE(pumpUntilDelivered(30));
    EXPECT_TRUE(d_->pendingQueries.empty());
    EXPECT_EQ(readFile(dataPath("query.qel")), "");
    std::multiset<std::string> want(expected_.begin(), expected_.end());
    EXPECT_EQ(stored(), want);
    EXPECT_EQ(*want.begin(), "1,0,100,desktop,20260101000001");
}

TEST_F(ServiceDelivery, BatchWhoseAnswerWasLostIsStoredOnce)
{
    // The service takes the request but cannot answer before the game's
    // five-second time-out; it stores the batch when it runs again.
    service_.process().signal(SIGSTOP);
    for (int stage = 1; stage <= 5; ++stage) queue("2," + std::to_string(stage));
    Data::getInstance();
    ASSERT_EQ(d_->queriesInFlight, 5);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (d_->queriesInFlight > 0 && std::chrono::steady_clock::now() < end) step();
    ASSERT_EQ(d_->queriesInFlight, 0) << "the game never gave up on the request";
    EXPECT_EQ(d_->pendingQueries.size(), 5u);  // kept: the game saw no "ok"
    service_.process().signal(SIGCONT);
    std::multiset<std::string> want(expected_.begin(), expected_.end());
    end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (stored() != want && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(stored(), want) << "the service did not store the batch it had taken";

    // After its rest the game sends the same entries again.
    kf::WallClock::advance(600);
    ASSERT_TRUE(pumpUntilDelivered(30));
    EXPECT_TRUE(d_->pendingQueries.empty());
    EXPECT_EQ(readFile(dataPath("query.qel")), "");
    EXPECT_EQ(stored(), want);
}
