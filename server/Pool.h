#pragma once
// A pool of database connections for the request threads: a thread takes
// one for the length of a call and gives it back, or drops it when it broke.
// Connections are opened on demand, at most `openMax` at a time; a thread
// that finds them all busy waits for one.
//
// Waiting threads are served first come, first served: a connection given
// back (or the place of one dropped) goes straight to the thread that has
// waited longest, so a thread that gives a connection and asks again at once
// queues behind the others instead of taking it back ahead of them.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kfs {

template <class Conn>
class Pool {
public:
    using Opener = std::function<std::unique_ptr<Conn>(std::string& error)>;

    Pool(Opener open, size_t openMax, std::chrono::milliseconds wait = std::chrono::seconds(5))
        : open_(std::move(open)), openMax_(openMax), wait_(wait)
    {
    }

    // A connection, or null with the reason in error.
    std::unique_ptr<Conn> take(std::string& error)
    {
        {
            std::unique_lock lock(mutex_);
            // Idle connections and free places exist only while nobody waits.
            if (!idle_.empty()) {
                std::unique_ptr<Conn> c = std::move(idle_.back());
                idle_.pop_back();
                return c;
            }
            if (opened_ < openMax_) {
                ++opened_;
            } else {
                Waiter me;
                waiters_.push_back(&me);
                me.woken.wait_for(lock, wait_, [&] { return me.served; });
                if (!me.served) {
                    std::erase(waiters_, &me);
                    error = "every database connection is busy";
                    return nullptr;
                }
                if (me.conn) return std::move(me.conn);
                // Handed a free place: open a connection in it.
            }
        }
        std::unique_ptr<Conn> c = open_(error);
        if (!c) drop(nullptr);
        return c;
    }

    void give(std::unique_ptr<Conn> c)
    {
        if (!c) return;
        std::lock_guard lock(mutex_);
        if (Waiter* w = next()) {
            w->conn = std::move(c);
            w->woken.notify_one();
        } else {
            idle_.push_back(std::move(c));
        }
    }

    // A connection that broke: closed, and its place freed.
    void drop(std::unique_ptr<Conn> c)
    {
        c.reset();
        std::lock_guard lock(mutex_);
        release(1);
    }

    // Closes every idle connection (after the database went away, so that
    // none of them is tried again).
    void clear()
    {
        std::vector<std::unique_ptr<Conn>> old;
        std::lock_guard lock(mutex_);
        old.swap(idle_);
        release(old.size());
    }

    // How many threads wait for a connection.
    size_t waiting() const
    {
        std::lock_guard lock(mutex_);
        return waiters_.size();
    }

private:
    struct Waiter {
        std::condition_variable woken;
        bool served = false;
        std::unique_ptr<Conn> conn;  // null when served with a free place
    };

    // The longest waiting thread, taken off the queue and marked served.
    Waiter* next()
    {
        if (waiters_.empty()) return nullptr;
        Waiter* w = waiters_.front();
        waiters_.pop_front();
        w->served = true;
        return w;
    }

    // `n` places freed: each goes to a waiting thread while there is one.
    void release(size_t n)
    {
        for (; n > 0; --n) {
            if (Waiter* w = next())
                w->woken.notify_one();
            else
                --opened_;
        }
    }

    Opener open_;
    size_t openMax_;
    std::chrono::milliseconds wait_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Conn>> idle_;
    std::deque<Waiter*> waiters_;  // oldest first
    size_t opened_ = 0;            // idle, taken and being opened
};

}  // namespace kfs
