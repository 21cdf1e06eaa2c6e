// The HTTP client against a real server on 127.0.0.1 (cpp-httplib, started
// by the fixture on a free port).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "engine/net/HttpClient.h"
#include "engine/scene/Director.h"
#include "tests/support/HttpServerThread.h"

using namespace std::chrono_literals;

namespace {

// Collects completions; every call records the thread it ran on.
class Receiver : public kf::Object {
public:
    struct Result {
        std::string tag;
        bool ok = false;
        long status = 0;
        std::string body;
        std::string error;
        std::thread::id thread;
    };
    void onResponse(kf::HttpClient*, kf::HttpResponse* r)
    {
        results.push_back({r->getTag(), r->isSucceed(), r->getResponseCode(), r->getResponseData(),
                           r->getErrorBuffer(), std::this_thread::get_id()});
        if (counter) ++*counter;
    }
    std::vector<Result> results;
    int* counter = nullptr;
};

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello world", "text/plain");
        });
        server_.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        server_.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("n=" + req.get_param_value("n"), "text/plain");
        });
        server_.Get("/size", [](const httplib::Request& req, httplib::Response& res) {
            size_t n = std::stoul(req.get_param_value("n"));
            res.set_content(std::string(n, 'x'), "application/octet-stream");
        });
        // Answers only when released (or after 30 s).
        server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(slowMutex_);
            slowCv_.wait_for(lock, 30s, [this] { return released_; });
            res.set_content("late", "text/plain");
        });
        server_.set_keep_alive_max_count(1);  // one request per connection: no idle workers
        // Accepting before the first request: the server's listen backlog is small.
        port_ = listener_.start();
        ASSERT_GT(port_, 0);
        ASSERT_TRUE(server_.is_running());
        client()->setTimeoutForConnect(5);
        client()->setTimeoutForRead(10);
    }

    void TearDown() override
    {
        {
            std::lock_guard lock(slowMutex_);
            released_ = true;
        }
        slowCv_.notify_all();
        // Let the shared client finish what this test left behind.
        stepUntil([] { return kf::HttpClient::getInstance()->getPendingCount() == 0; }, 10s);
        listener_.stop();
    }

    static kf::HttpClient* client() { return kf::HttpClient::getInstance(); }

    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    kf::Ref<kf::HttpRequest> request(const std::string& path, const std::string& tag, Receiver* r)
    {
        auto req = kf::HttpRequest::create();
        req->setUrl(url(path));
        req->setTag(tag);
        req->setResponseCallback(r, &Receiver::onResponse);
        return req;
    }

    // Steps frames (the game thread's loop) until `done` or the limit.
    template <class F>
    static bool stepUntil(F done, std::chrono::milliseconds limit)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            kf::Director::getInstance()->step(1.0f / 60);
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    httplib::Server server_;
    kf::test::HttpServerThread listener_{server_};
    int port_ = 0;
    std::mutex slowMutex_;
    std::condition_variable slowCv_;
    bool released_ = false;
};

TEST_F(HttpClientTest, BodiesAndStatusesArriveOnTheGameThread)
{
    struct Case {
        const char* path;
        bool ok;
        long status;
        std::string body;
    };
    const Case cases[] = {
        {"/hello", true, 200, "hello world"},
        {"/empty", true, 200, ""},
        // A completed transfer succeeds whatever the status; the body decides.
        {"/missing", true, 404, "not here"},
    };
    auto r = kf::adoptRef(new Receiver());
    for (const auto& c : cases) client()->send(request(c.path, c.path, r.get()));
    ASSERT_TRUE(stepUntil([&] { return r->results.size() == std::size(cases); }, 10s));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto it =
            std::find_if(r->results.begin(), r->results.end(), [&](auto& x) { return x.tag == c.path; });
        ASSERT_NE(it, r->results.end());
        EXPECT_EQ(it->ok, c.ok);
        EXPECT_EQ(it->status, c.status);
        EXPECT_EQ(it->body, c.body);
        EXPECT_EQ(it->error, "");
        EXPECT_EQ(it->thread, std::this_thread::get_id());
    }
}

TEST_F(HttpClientTest, CompletionWaitsForTheFrameStep)
{
    auto r = kf::adoptRef(new Receiver());
    client()->send(request("/hello", "a", r.get()));
    // The transfer finishes on the worker, but nothing is called until a step.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(r->results.empty());
    ASSERT_TRUE(stepUntil([&] { return !r->results.empty(); }, 10s));
    EXPECT_EQ(r->results[0].body, "hello world");
}

TEST_F(HttpClientTest, SlowServerFailsAtTheTimeOutSetBeforeSend)
{
    auto r = kf::adoptRef(new Receiver());
    client()->setTimeoutForConnect(1);
    client()->setTimeoutForRead(1);
    auto start = std::chrono::steady_clock::now();
    client()->send(request("/slow", "slow", r.get()));
    // A later change does not reach the request already sent.
    client()->setTimeoutForRead(30);
    ASSERT_TRUE(stepUntil([&] { return !r->results.empty(); }, 10s));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(r->results[0].ok);
    EXPECT_NE(r->results[0].error, "");
    EXPECT_EQ(r->results[0].body, "");
    EXPECT_LT(took, 8s);  // long before the 30 s the server waits (margin for a loaded machine)
}

TEST_F(HttpClientTest, RefusedConnectionFails)
{
    // A port bound but not listening: connecting to it is refused, and
    // holding it for the whole test keeps other programs off it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);

    auto r = kf::adoptRef(new Receiver());
    auto req = kf::HttpRequest::create();
    req->setUrl("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x");
    req->setTag("refused");
    req->setResponseCallback(r.get(), &Receiver::onResponse);
    client()->send(req);
    ASSERT_TRUE(stepUntil([&] { return !r->results.empty(); }, 10s));
    EXPECT_FALSE(r->results[0].ok);
    EXPECT_EQ(r->results[0].status, 0);
    EXPECT_NE(r->results[0].error, "");
    EXPECT_EQ(r->results[0].tag, "refused");
}

TEST_F(HttpClientTest, BodyIsCappedAtOneMebibyte)
{
    const size_t cap = kf::HttpClient::kMaxBodyBytes;
    auto r = kf::adoptRef(new Receiver());
    client()->send(request("/size?n=" + std::to_string(cap), "at", r.get()));
    client()->send(request("/size?n=" + std::to_string(cap + 1), "over", r.get()));
    ASSERT_TRUE(stepUntil([&] { return r->results.size() == 2; }, 10s));
    for (const auto& res : r->results) {
        if (res.tag == "at") {
            EXPECT_TRUE(res.ok);
            EXPECT_EQ(res.body.size(), cap);
        } else {
            EXPECT_FALSE(res.ok);
            EXPECT_EQ(res.body, "");
            EXPECT_EQ(res.error, "response body exceeds 1048576 bytes");
        }
    }
}

TEST_F(HttpClientTest, ManyRequestsInFlightEachCompleteOnce)
{
    constexpr int kCount = 60;
    auto r = kf::adoptRef(new Receiver());
    // A slow one first: the others must not wait behind it. Its time-out is
    // long, so on a loaded machine it cannot end before it is released.
    client()->setTimeoutForRead(60);
    client()->send(request("/slow", "slow", r.get()));
    for (int i = 0; i < kCount; ++i)
        client()->send(request("/echo?n=" + std::to_string(i), std::to_string(i), r.get()));
    EXPECT_GE(client()->getPendingCount(), static_cast<size_t>(kCount));
    ASSERT_TRUE(stepUntil([&] { return r->results.size() >= kCount; }, 20s));
    std::map<std::string, int> seen;
    for (const auto& res : r->results) {
        ++seen[res.tag];
        EXPECT_TRUE(res.ok) << res.error;
        EXPECT_EQ(res.body, "n=" + res.tag);
        EXPECT_EQ(res.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kCount));
    for (const auto& [tag, n] : seen) EXPECT_EQ(n, 1) << tag;
    EXPECT_EQ(seen.count("slow"), 0u);
    // Release the slow one; it completes once too.
    {
        std::lock_guard lock(slowMutex_);
        released_ = true;
    }
    slowCv_.notify_all();
    ASSERT_TRUE(stepUntil([&] { return r->results.size() == kCount + 1; }, 10s));
    EXPECT_EQ(r->results.back().tag, "slow");
    EXPECT_EQ(r->results.back().body, "late");
    for (int i = 0; i < 10; ++i) kf::Director::getInstance()->step(1.0f / 60);
    EXPECT_EQ(r->results.size(), static_cast<size_t>(kCount + 1));
}

TEST_F(HttpClientTest, CompletionForAGoneTargetDoesNothing)
{
    int calls = 0;
    {
        auto r = kf::adoptRef(new Receiver());
        r->counter = &calls;
        client()->send(request("/hello", "gone", r.get()));
    }  // the receiver dies with its request in flight
    ASSERT_TRUE(stepUntil([] { return client()->getPendingCount() == 0; }, 10s));
    EXPECT_EQ(calls, 0);
}

TEST_F(HttpClientTest, ShutdownWithRequestsInFlightDoesNotHangOrDeliver)
{
    auto own = std::make_unique<kf::HttpClient>();
    own->setTimeoutForRead(30);
    auto r = kf::adoptRef(new Receiver());
    for (int i = 0; i < 5; ++i) {
        auto req = request("/slow", "slow" + std::to_string(i), r.get());
        own->send(req);
    }
    std::this_thread::sleep_for(200ms);  // the transfers are running
    auto start = std::chrono::steady_clock::now();
    own->shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // not the 30 s time-out
    EXPECT_TRUE(own->isShutDown());
    EXPECT_EQ(own->getPendingCount(), 0u);

    // Sending afterwards starts and delivers nothing.
    own->send(request("/hello", "after", r.get()));
    for (int i = 0; i < 30; ++i) {
        kf::Director::getInstance()->step(1.0f / 60);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(r->results.empty());
    own.reset();
}

}  // namespace

namespace {

// The process ends with a transfer in flight: the shared client's exit hook
// aborts it and joins the worker; the process ends promptly with its own exit
// code (no hang in the hook, no crash, and under ASan no leak report).
using HttpClientDeathTest = HttpClientTest;

TEST_F(HttpClientDeathTest, ExitWithARequestInFlightEndsPromptly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            auto r = kf::adoptRef(new Receiver());
            client()->send(request("/slow", "slow", r.get()));
            std::this_thread::sleep_for(200ms);  // the transfer is running
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);  // the server would hold it 30 s
}

}  // namespace
