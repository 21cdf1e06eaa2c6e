#pragma once
// Statements both stores run as they are. Parameters are written $1, $2 ...
// in the order of their first use, which SQLite numbers the same way.
#include <string>

#include "server/Store.h"

namespace kfs::sql {

// A player's best stage only rises; reached_at is when it last rose, so that
// of two players on the same stage the one who got there first ranks higher.
// A report that does not raise it writes no new version of the row.
inline constexpr const char* kRaisePlayerConflict =
    " ON CONFLICT (userid) DO UPDATE SET best_stage = excluded.best_stage, reached_at = excluded.reached_at "
    "WHERE excluded.best_stage > players.best_stage";

// The seed also sets the nickname and hero, so it always updates the row.
inline constexpr const char* kSeedPlayer =
    "INSERT INTO players (userid, nickname, hero, best_stage, reached_at) VALUES ($1, $2, $3, $4, $5) "
    "ON CONFLICT (userid) DO UPDATE SET nickname = excluded.nickname, hero = excluded.hero, reached_at = "
    "CASE WHEN excluded.best_stage > players.best_stage THEN excluded.reached_at ELSE players.reached_at "
    "END, "
    "best_stage = CASE WHEN excluded.best_stage > players.best_stage THEN excluded.best_stage ELSE "
    "players.best_stage END";

inline constexpr const char* kSetNickname =
    "INSERT INTO players (userid, nickname) VALUES ($1, $2) ON CONFLICT (userid) DO UPDATE SET nickname = "
    "excluded.nickname";

// The top 20 and the reference ranks in one statement, so that they agree.
// Each part walks the ranking index from its start: the top 20 with their
// nickname and hero (at position 0: the caller numbers them in the order
// given), then the stage at each reference rank, found by skipping the
// places above it. Numbering the first 500 places with a window instead
// costs SQLite over ten times as much.
inline const std::string& rankingQuery()
{
    static const std::string query = [] {
        const std::string ranked =
            " FROM players WHERE best_stage > 0 ORDER BY best_stage DESC, reached_at, userid LIMIT ";
        std::string q = "SELECT pos, userid, nickname, hero, best_stage FROM (";
        q += "SELECT 0 AS pos, userid, coalesce(nickname, '') AS nickname, hero, best_stage, reached_at ";
        q += "FROM (SELECT userid, nickname, hero, best_stage, reached_at" + ranked;
        q += std::to_string(kTopRows) + ") AS top";
        for (int rank : kReferenceRanks) {
            std::string r = std::to_string(rank);
            q += " UNION ALL SELECT " + r + ", '', '', 0, best_stage, 0 FROM (SELECT best_stage" + ranked;
            q += "1 OFFSET " + std::to_string(rank - 1) + ") AS at" + r;
        }
        return q + ") AS picked ORDER BY pos, best_stage DESC, reached_at, userid";
    }();
    return query;
}

inline constexpr const char* kDays =
    "SELECT received_day, count(*) FILTER (WHERE kind = 1), count(*) FILTER (WHERE kind = 2) FROM reports "
    "WHERE "
    "received_day >= $1 GROUP BY received_day ORDER BY received_day DESC";

inline constexpr const char* kCountPlayers = "SELECT count(*) FROM players";
inline constexpr const char* kCountReports = "SELECT count(*) FROM reports";
// Oldest first: by receipt, then in the order the game queued them.
inline constexpr const char* kReportsOf =
    "SELECT entry FROM reports WHERE userid = $1 ORDER BY received_at, queued_at, entry";

}  // namespace kfs::sql
