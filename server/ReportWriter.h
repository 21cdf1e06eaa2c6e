#pragma once
// Group commit: request threads hand their batches to the writer threads
// (as many as the store can use side by side), each of which stores
// everything that is waiting in one transaction and then answers each of
// them. One sync to the disk serves many batches, and a batch is answered
// only after the transaction holding it has committed.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/Store.h"

namespace kfs {

class ReportWriter {
public:
    // maxReports: at most this many reports go into one transaction.
    explicit ReportWriter(Store& store, size_t maxReports = 1000);
    ~ReportWriter();  // stores what was handed in, then stops
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    // Blocks until the submission is stored (true) or its transaction
    // failed or `wait` ran out (false, with the reason in error). After a
    // time-out the submission may still be stored later; sending it again
    // then stores nothing twice.
    bool submit(Submission submission, std::chrono::milliseconds wait, std::string& error);

private:
    // A waiting request. The writer answers it under the ticket's own lock,
    // so that answering a group wakes each request thread once and none of
    // them contends for the queue's lock to learn its answer.
    struct Ticket {
        Submission submission;
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
        bool stored = false;
        std::string error;
    };

    void run();

    Store& store_;
    size_t maxReports_;
    std::mutex mutex_;              // the queue and the writers' state
    std::condition_variable work_;  // idle writers wait here for tickets
    std::deque<std::shared_ptr<Ticket>> queue_;
    size_t idle_ = 0;  // writers waiting on work_
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace kfs
