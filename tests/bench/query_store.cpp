// Writing the report store must never hold a frame for more than about a
// millisecond, even with the queue at its bound of 10000 reports. The game
// thread only joins the entries and hands the text to the background writer;
// the second benchmark shows what writing and syncing it on the game thread
// would cost instead.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"

namespace {

// A fresh game state over a private data directory, its queue full of
// reports of the usual length ("2,<stage>,<time>").
struct FullQueue {
    FullQueue()
    {
        kf::setLogSink([](const std::string&) {});
        char tmpl[] = "/tmp/kf-bench-queue-XXXXXX";
        dir = mkdtemp(tmpl);
        kf::FileUtils::getInstance()->setWritablePath(dir);
        iniHelper::setConfigFileName(dir + "/none.qel");
        Data::resetForTests();
        iniHelper::resetForTests();
        iniHelper::getInstance();
        std::vector<std::string> reports;
        for (size_t i = 0; i < Data::kMaxPendingQueries; ++i)
            reports.push_back("2," + std::to_string(i % 500 + 1) + ",20260101120000");
        Data::getInstance()->setHttpQuery_save(reports);
    }
    ~FullQueue()
    {
        iniHelper::flushWrites();
        Data::resetForTests();
        iniHelper::resetForTests();
        std::filesystem::remove_all(dir);
    }
    std::string dir;
};

// A battle start queued on a full queue: the oldest report goes, the store
// is handed to the writer. This is what the game thread pays.
void BM_QueueAReportOnAFullQueue(benchmark::State& state)
{
    FullQueue q;
    Data* d = Data::getInstance();
    for (auto _ : state) d->AddHttpQuery_save("2,7");
    state.counters["reports"] = static_cast<double>(d->pendingQueries.size());
}
BENCHMARK(BM_QueueAReportOnAFullQueue)->Unit(benchmark::kMicrosecond);

// The same store written and synced where it is asked for.
void BM_WriteTheFullStoreInPlace(benchmark::State& state)
{
    FullQueue q;
    Data* d = Data::getInstance();
    for (auto _ : state)
        iniHelper::getInstance()->writeDataToFile("query.qel",
                                                  iniHelper::vector2string(d->pendingQueries, ";"));
}
BENCHMARK(BM_WriteTheFullStoreInPlace)->Unit(benchmark::kMicrosecond);

}  // namespace
