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
    for (size_t i = 0; i < std::max<size_t>(1, store.writers()); ++i)
        threads_.emplace_back([this] { run(); });
}

ReportWriter::~ReportWriter()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
}

bool ReportWriter::submit(Submission submission, std::chrono::milliseconds wait, std::string& error)
{
    auto ticket = std::make_shared<Ticket>();
    ticket->submission = std::move(submission);
    std::unique_lock lock(mutex_);
    if (stopping_) {
        error = "service stopping";
        return false;
    }
    queue_.push_back(ticket);
    work_.notify_one();
    if (!ticket->answered.wait_for(lock, wait, [&] { return ticket->done; })) {
        error = "store too slow";
        return false;
    }
    if (!ticket->stored) error = ticket->error;
    return ticket->stored;
}

void ReportWriter::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and everything handed in is answered
        std::vector<std::shared_ptr<Ticket>> group;
        size_t reports = 0;
        while (!queue_.empty() &&
               (group.empty() || reports + queue_.front()->submission.reports.size() <= maxReports_)) {
            reports += queue_.front()->submission.reports.size();
            group.push_back(std::move(queue_.front()));
            queue_.pop_front();
        }
        lock.unlock();
        std::vector<Submission> subs;
        subs.reserve(group.size());
        for (auto& t : group) subs.push_back(std::move(t->submission));
        std::string error;
        bool stored = store_.store(subs, nowMicros(), error);
        lock.lock();
        for (auto& t : group) {
            t->done = true;
            t->stored = stored;
            t->error = error;
            t->answered.notify_one();
        }
    }
}

}  // namespace kfs
