/*
 * Collects submissions from many request threads and stores them in groups. submit queues a ticket
 * and sleeps on it; a writer thread in run takes as many tickets as fit, passes them to the store
 * in one call and gives each the shared result. mutex_ guards the queue, idle_ and stopping_,
 * while each ticket's own mutex guards its answer.
 */
#include "server/ReportWriter.h"

#include <algorithm>

namespace kfs {

namespace {

int64_t nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ReportWriter::ReportWriter(Store& store, size_t maxReports) : store_(store), maxReports_(maxReports)
{
    // At least one writer is started, or no ticket would ever be answered. The threads start in
    // the body, once all members they use exist.
    for (size_t i = 0; i < std::max<size_t>(1, store.writers()); ++i)
        threads_.emplace_back([this] { run(); });
}

ReportWriter::~ReportWriter()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a writer about to sleep cannot miss the wake-up that follows.
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
}

bool ReportWriter::submit(Submission submission, std::chrono::milliseconds wait, std::string& error)
{
    // Shared with the writer, so the ticket outlives a submit that timed out.
    auto ticket = std::make_shared<Ticket>();
    ticket->submission = std::move(submission);
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            error = "service stopping";
            return false;
        }
        queue_.push_back(ticket);
        // A busy writer takes what queued up when it is done: only an idle
        // one needs waking.
        if (idle_ > 0) work_.notify_one();
    }
    std::unique_lock lock(ticket->mutex);
    if (!ticket->answered.wait_for(lock, wait, [&] { return ticket->done; })) {
        error = "store too slow";
        return false;
    }
    if (!ticket->stored) error = ticket->error;
    return ticket->stored;
}

void ReportWriter::run()
{
    std::vector<std::shared_ptr<Ticket>> group;
    std::vector<Submission> subs;
    for (;;) {
        group.clear();
        {
            std::unique_lock lock(mutex_);
            ++idle_;
            work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (queue_.empty()) return;  // stopping, and everything handed in is answered
            size_t reports = 0;
            // The first ticket is taken whatever its size, or an oversized one would block the
            // queue. With a limit of 1000 and 64 reports each, 15 tickets (960) fit and the
            // sixteenth would make 1024.
            while (!queue_.empty() &&
                   (group.empty() || reports + queue_.front()->submission.reports.size() <= maxReports_)) {
                reports += queue_.front()->submission.reports.size();
                group.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
            // More than one group waiting: another writer can start on it.
            if (!queue_.empty() && idle_ > 0) work_.notify_one();
        }
        subs.clear();
        subs.reserve(group.size());
        for (auto& t : group) subs.push_back(std::move(t->submission));
        std::string error;
        // Runs without mutex_, so requests keep queueing meanwhile. A failure is reported to the
        // whole group.
        bool stored = store_.store(subs, nowMicros(), error);
        for (auto& t : group) {
            {
                std::lock_guard lock(t->mutex);
                t->done = true;
                t->stored = stored;
                t->error = error;
            }
            t->answered.notify_one();
        }
    }
}

}  // namespace kfs
