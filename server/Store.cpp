/*
 * Picks the database backend from the URL's prefix and holds the code that does not depend on
 * which one was picked. status() joins a backend's ranking() and counts(), with utcDay() turning
 * times into the day numbers that reports are grouped by.
 */
#include "server/Store.h"

#include <ctime>

#include "server/PgStore.h"
#include "server/SqliteStore.h"

namespace kfs {

std::unique_ptr<Store> openStore(const std::string& url, std::string& error, size_t callers)
{
    if (url.rfind("sqlite:", 0) == 0) {
        std::string path = url.substr(7);
        if (path.empty()) {
            error = "sqlite: needs a file name (sqlite:FILE)";
            return nullptr;
        }
        return SqliteStore::open(path, error, callers);
    }
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
        return PgStore::open(url, error);
    error = "unknown database URL (use sqlite:FILE or postgresql://...)";
    return nullptr;
}

void Ranking::add(RankRow row)
{
    if (row.rank == 0) {
        row.rank = static_cast<int>(top.size()) + 1;
        top.push_back(std::move(row));
    } else {
        reference.push_back(std::move(row));
    }
}

bool Store::status(Status& out, int days, int64_t now, std::string& error)
{
    out = Status{};
    // Today counts as one of the days: for 7 it goes back 6. The cast keeps the product from
    // overflowing int.
    int64_t first = now - static_cast<int64_t>(days - 1) * 86400 * 1000000;
    return ranking(out.ranking, error) && counts(out, utcDay(first), error);
}

int utcDay(int64_t micros)
{
    std::time_t t = static_cast<std::time_t>(micros / 1000000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    // For time 0 this is 70 + 1900, 0 + 1 and 1, giving 19700101. Such numbers sort in calendar
    // order, so they can be compared directly.
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

}  // namespace kfs
