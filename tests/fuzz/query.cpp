// The report store: any text loads into a queue of whole reports (or the
// empty ones the next batch drops), never more than the bound, and the
// store written from it loads back to the same queue.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/state/Data.h"
#include "game/state/iniHelper.h"
#include "tests/fuzz/FuzzLoader.h"

namespace {

iniHelper* loader()
{
    return fuzzLoader("/tmp/keepfire-fuzz-query");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    loader();
    Data* d = Data::getInstance();
    d->queriesInFlight = 1;  // as if a batch were on its way: nothing is sent from here
    loader()->initQueryData(std::string(reinterpret_cast<const char*>(data), size));
    if (d->pendingQueries.size() > Data::kMaxPendingQueries) __builtin_trap();
    for (const auto& q : d->pendingQueries)
        if (!q.empty() && !Data::isWholeQuery(q)) __builtin_trap();
    // Empty entries are the next batch's to drop; the rest must come back.
    auto whole = [](std::vector<std::string> v) {
        v.erase(std::remove(v.begin(), v.end(), std::string()), v.end());
        return v;
    };
    std::vector<std::string> loaded = whole(d->pendingQueries);
    loader()->initQueryData(iniHelper::vector2string(d->pendingQueries, ";"));
    if (whole(d->pendingQueries) != loaded) __builtin_trap();
    d->pendingQueries.clear();
    return 0;
}
