// Data::getInstance() is called many times per frame; with nothing due the
// report queue costs one comparison on top of the singleton lookup.
#include <benchmark/benchmark.h>

#include "engine/core/Log.h"
#include "game/state/Data.h"

namespace {

void BM_GetInstanceNothingDue(benchmark::State& state)
{
    kf::setLogSink([](const std::string&) {});
    Data::resetForTests();
    Data* d = Data::getInstance();
    d->setHttpQuery_save({"a", "b", "c", "d"});  // four wait: no batch is due
    for (auto _ : state) benchmark::DoNotOptimize(Data::getInstance());
    Data::resetForTests();
}
BENCHMARK(BM_GetInstanceNothingDue);

}  // namespace
