#pragma once
// Crash-safe file replacement (FileUtils::writeFileAtomic) on a worker thread,
// so that a large write and its fsync never hold a frame.
//
// writeLater hands the text over (moved, no copy) and returns at once. Only
// the newest text of a path matters: one that is still waiting is replaced,
// so a burst of changes costs one write. Writes of one path happen in the
// order they were asked for. A failure is logged on the game thread (handed
// back through Director::post).
//
// flush() waits until everything asked for so far is on disk: the program
// calls it before it ends, tests before they read the file.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace kf {

class BackgroundWriter {
public:
    static BackgroundWriter* getInstance();

    void writeLater(const std::string& path, std::string text);
    void flush();
    // Writes finished since the start (tests, benchmarks).
    unsigned long writesDone();

private:
    BackgroundWriter() = default;
    void run();

    struct Job {
        std::string path, text;
    };
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool started_ = false;  // the worker runs (started on first use)
    unsigned long done_ = 0;
};

}  // namespace kf
