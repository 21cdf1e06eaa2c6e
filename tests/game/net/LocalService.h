#pragma once
// A game service on 127.0.0.1 (an ephemeral port) for the report-queue
// tests: it records every "info.ashx" request and answers "ok", something
// else, or (Hang) only once it is released or 20 s have passed.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/HttpServerThread.h"

struct Received {
    std::string target;                              // path and raw query
    std::multimap<std::string, std::string> params;  // decoded
};

class LocalService {
public:
    enum class Mode { Ok, NotOk, Hang };

    // Starts listening; the port is 0 when that failed.
    void start()
    {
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
            if (answerDelayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(answerDelayMs.load()));
            res.set_content(mode == Mode::Ok ? "ok" : "<html>busy</html>", "text/plain");
        });
        server_.set_keep_alive_max_count(1);  // one request per connection: stop() need not wait
        port_ = listener_.start();
    }

    // Releases hanging answers and stops; waits for the listener.
    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
        listener_.stop();
    }

    ~LocalService() { stop(); }

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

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

    std::atomic<int> answerDelayMs{0};

private:
    httplib::Server server_;
    kf::test::HttpServerThread listener_{server_};
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    Mode mode_ = Mode::Ok;
    std::vector<Received> received_;
};
