#pragma once
// A pool of database connections for the request threads: a thread takes
// one for the length of a call and gives it back, unless it broke. The pool
// opens connections on demand and keeps at most `idleMax` idle ones.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kfs {

template <class Conn>
class Pool {
public:
    using Opener = std::function<std::unique_ptr<Conn>(std::string& error)>;

    Pool(Opener open, size_t idleMax) : open_(std::move(open)), idleMax_(idleMax) {}

    // A connection, or null with the reason in error.
    std::unique_ptr<Conn> take(std::string& error)
    {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                std::unique_ptr<Conn> c = std::move(idle_.back());
                idle_.pop_back();
                return c;
            }
        }
        return open_(error);
    }

    void give(std::unique_ptr<Conn> c)
    {
        if (!c) return;
        std::lock_guard lock(mutex_);
        if (idle_.size() < idleMax_) idle_.push_back(std::move(c));
    }

    // Drops every idle connection (after the database went away, so that
    // none of them is tried again).
    void clear()
    {
        std::vector<std::unique_ptr<Conn>> old;
        std::lock_guard lock(mutex_);
        old.swap(idle_);
    }

private:
    Opener open_;
    size_t idleMax_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Conn>> idle_;
};

}  // namespace kfs
