/*
 * Writes files one after another on a single detached thread, fed by a queue with at most one
 * waiting job per path. One mutex guards the queue, flags and counter; the thread gives it up to
 * write or wait, so only flush() makes a caller wait for the disk.
 */
#include "engine/platform/BackgroundWriter.h"

#include <thread>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Director.h"

namespace kf {

BackgroundWriter* BackgroundWriter::getInstance()
{
    // Never destroyed: the thread lives as long as the process.
    static BackgroundWriter* writer = new BackgroundWriter();
    return writer;
}

void BackgroundWriter::writeLater(const std::string& path, std::string text)
{
    std::lock_guard lock(mutex_);
    if (!started_) {
        started_ = true;
        std::thread([this] { run(); }).detach();
    }
    // A job the thread has already taken is not in the queue, so newer text for its path is queued
    // and written after it.
    for (Job& j : jobs_) {
        if (j.path == path) {
            j.text = std::move(text);
            return;
        }
    }
    jobs_.push_back({path, std::move(text)});
    wake_.notify_one();
}

void BackgroundWriter::flush()
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

unsigned long BackgroundWriter::writesDone()
{
    std::lock_guard lock(mutex_);
    return done_;
}

void BackgroundWriter::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return !jobs_.empty(); });
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Set under the same lock as the pop, so flush() cannot see an empty queue and return
        // before this write.
        busy_ = true;
        lock.unlock();
        std::string error;
        bool ok = FileUtils::writeFileAtomic(job.path, job.text, &error);
        if (!ok) Director::getInstance()->post([error] { kf::log("%s", error.c_str()); });
        lock.lock();
        busy_ = false;
        ++done_;
        if (jobs_.empty()) idle_.notify_all();
    }
}

}  // namespace kf
