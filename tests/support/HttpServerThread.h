#pragma once
// The listen loop of a test's cpp-httplib server on a thread of its own, on
// 127.0.0.1 and a port the system picks. httplib's stop() only ends a loop
// that has begun: one called before the thread got that far is lost, and the
// join then waits for ever. stop() here asks again until the loop has ended.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kf::test {

class HttpServerThread {
public:
    explicit HttpServerThread(httplib::Server& server) : server_(server) {}
    ~HttpServerThread() { stop(); }
    HttpServerThread(const HttpServerThread&) = delete;
    HttpServerThread& operator=(const HttpServerThread&) = delete;

    // Binds and starts listening; waits (up to 10 s) until the server
    // accepts. The port, or 0 when binding failed.
    int start()
    {
        const int port = server_.bind_to_any_port("127.0.0.1");
        if (port <= 0) return 0;
        thread_ = std::thread([this] {
            server_.listen_after_bind();
            ended_ = true;
        });
        for (int i = 0; i < 10000 && !server_.is_running() && !ended_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return port;
    }

    // Ends the loop however far the thread got (asking for up to 20 s).
    void stop()
    {
        if (!thread_.joinable()) return;
        for (int i = 0; i < 20000 && !ended_; ++i) {
            server_.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        thread_.join();
    }

private:
    httplib::Server& server_;
    std::thread thread_;
    std::atomic<bool> ended_{false};
};

}  // namespace kf::test
