#pragma once
// A pool of database connections for the request threads: a thread takes
// one for the length of a call and gives it back, or drops it when it broke.
// Connections are opened on demand, at most `openMax` at a time; a thread
// that finds them all busy waits for one.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kfs {

template <class Conn>
class Pool {
public:
    using Opener = std::function<std::unique_ptr<Conn>(std::string& error)>;

    Pool(Opener open, size_t openMax) : open_(std::move(open)), openMax_(openMax) {}

    // A connection, or null with the reason in error.
    std::unique_ptr<Conn> take(std::string& error)
    {
        {
            std::unique_lock lock(mutex_);
            if (!freed_.wait_for(lock, std::chrono::seconds(5),
                                 [&] { return !idle_.empty() || opened_ < openMax_; })) {
                error = "every database connection is busy";
                return nullptr;
            }
            if (!idle_.empty()) {
                std::unique_ptr<Conn> c = std::move(idle_.back());
                idle_.pop_back();
                return c;
            }
            ++opened_;
        }
        std::unique_ptr<Conn> c = open_(error);
        if (!c) drop(nullptr);
        return c;
    }

    void give(std::unique_ptr<Conn> c)
    {
        if (!c) return;
        {
            std::lock_guard lock(mutex_);
            idle_.push_back(std::move(c));
        }
        freed_.notify_one();
    }

    // A connection that broke: closed, and its place freed.
    void drop(std::unique_ptr<Conn> c)
    {
        c.reset();
        {
            std::lock_guard lock(mutex_);
            --opened_;
        }
        freed_.notify_one();
    }

    // Closes every idle connection (after the database went away, so that
    // none of them is tried again).
    void clear()
    {
        std::vector<std::unique_ptr<Conn>> old;
        {
            std::lock_guard lock(mutex_);
            old.swap(idle_);
            opened_ -= old.size();
        }
        freed_.notify_all();
    }

private:
    Opener open_;
    size_t openMax_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<Conn>> idle_;
    size_t opened_ = 0;  // idle and taken
};

}  // namespace kfs
