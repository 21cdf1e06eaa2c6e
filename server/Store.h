#pragma once
// Where the service keeps reports and players. Two implementations: SQLite
// (one file, one machine) and PostgreSQL (shared by several service
// processes). A store holds no state of its own that another process could
// disagree with: every answer comes from the database.
//
// Every method may be called from any thread at any time; a failure returns
// false with the reason in `error` and leaves the database as it was.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/Report.h"

namespace kfs {

// Ranks below the top 20 that the ranking gives as reference rows.
inline constexpr int kReferenceRanks[] = {30, 50, 100, 200, 500};
constexpr int kTopRows = 20;

struct RankRow {
    int rank = 0;
    std::string userid;
    std::string nickname;  // empty when the operator gave none
    int hero = 0;
    int stage = 0;
};

struct Ranking {
    std::vector<RankRow> top;        // ranks 1 to 20, best first
    std::vector<RankRow> reference;  // the rows at kReferenceRanks that exist
};

struct DayCount {
    int day = 0;  // yyyymmdd, UTC, of receipt
    int64_t firstStarts = 0;
    int64_t battleStarts = 0;
};

struct Status {
    std::vector<DayCount> days;  // newest first
    int64_t players = 0;
    int64_t reports = 0;
    Ranking ranking;
};

class Store {
public:
    virtual ~Store() = default;

    // "sqlite:/path" or "postgresql://user@host:port/db", never a password.
    virtual std::string describe() const = 0;

    // Stores every report of every submission in one transaction: all or
    // none. A report whose identity and entry text are already stored is
    // left alone, so sending a batch again stores nothing twice. Battle
    // starts raise their player's best stage. receivedAt: microseconds since
    // the epoch.
    virtual bool store(const std::vector<Submission>& submissions, int64_t receivedAt,
                       std::string& error) = 0;

    // Players ordered by best stage (then by who reached it first, then by
    // user id); players with no battle start are not ranked.
    virtual bool ranking(Ranking& out, std::string& error) = 0;

    // Reports per day for the last `days` days up to `now` (microseconds
    // since the epoch), counts and the ranking.
    bool status(Status& out, int days, int64_t now, std::string& error);

    virtual bool setNickname(const std::string& userid, const std::string& nickname, std::string& error) = 0;

    // Each player's nickname and hero are set, and the best stage raised to
    // at least the seeded one. Applying the same seed again changes nothing.
    virtual bool seed(const std::vector<SeedPlayer>& players, int64_t now, std::string& error) = 0;

    // The entries stored for a user id, oldest first.
    virtual bool reportsOf(const std::string& userid, std::vector<std::string>& entries,
                           std::string& error) = 0;

    // Whether the database answers.
    virtual bool ping(std::string& error) = 0;

    // How many calls of store() may run side by side to good effect.
    virtual size_t writers() const { return 1; }

protected:
    // The status's reports per day from `firstDay` on, and its counts.
    virtual bool counts(Status& out, int firstDay, std::string& error) = 0;
};

// Opens the store of a URL ("sqlite:FILE" or "postgresql://..." /
// "postgres://...") and creates or migrates its schema. Null with the reason
// in error when that fails.
std::unique_ptr<Store> openStore(const std::string& url, std::string& error);

// The day (yyyymmdd, UTC) of a time in microseconds since the epoch.
int utcDay(int64_t micros);

}  // namespace kfs
