#pragma once
// Statements both stores run as they are. Parameters are written $1, $2 ...
// in the order of their first use, which SQLite numbers the same way.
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
// The first 500 places come from the ranking index alone; only the 25 rows
// picked from them are looked up (by key) for their nickname and hero.
inline constexpr const char* kRanking =
    "SELECT pos, userid, (SELECT coalesce(nickname, '') FROM players AS p WHERE p.userid = picked.userid), "
    "(SELECT hero FROM players AS p WHERE p.userid = picked.userid), best_stage FROM (SELECT pos, userid, "
    "best_stage FROM (SELECT row_number() OVER (ORDER BY best_stage DESC, reached_at, userid) AS pos, "
    "userid, "
    "best_stage FROM (SELECT userid, best_stage, reached_at FROM players WHERE best_stage > 0 ORDER BY "
    "best_stage "
    "DESC, reached_at, userid LIMIT 500) AS top) AS numbered WHERE pos <= 20 OR pos IN (30, 50, 100, 200, "
    "500)) AS "
    "picked ORDER BY pos";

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
