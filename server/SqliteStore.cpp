/*
 * Keeps reports and players in an SQLite file, through one writer connection and a pool of
 * readers. Opening has a fixed order: the writer creates the file, switches it to WAL and migrates
 * the schema before the store is handed out. The operations on data pass a lambda to write() or
 * read(), which supplies the connection, wraps the lambda in one transaction and answers a false
 * with a rollback or a dropped reader. Inside, the lambda takes a cached statement, binds its
 * parameters from 1 and steps it, copying rows out before the transaction ends.
 */
#include "server/SqliteStore.h"

#include <sqlite3.h>

#include <map>

#include "server/Sql.h"

namespace kfs {

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr size_t kMaxReaders = 64;

// Schema steps by version: step i takes a database from version i to i + 1.
const char* const kMigrations[] = {
    R"sql(
CREATE TABLE reports (
    id INTEGER PRIMARY KEY,
    userid TEXT NOT NULL,
    uuid TEXT NOT NULL,
    gametype TEXT NOT NULL,
    channel TEXT NOT NULL,
    entry TEXT NOT NULL,
    kind INTEGER NOT NULL,
    stage INTEGER NOT NULL,
    queued_at TEXT NOT NULL,
    received_at INTEGER NOT NULL,
    received_day INTEGER NOT NULL,
    UNIQUE (userid, uuid, entry)
);
CREATE INDEX reports_day ON reports (received_day, kind);
CREATE TABLE players (
    userid TEXT PRIMARY KEY,
    nickname TEXT,
    hero INTEGER NOT NULL DEFAULT 0,
    best_stage INTEGER NOT NULL DEFAULT 0,
    reached_at INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX players_rank ON players (best_stage DESC, reached_at, userid);
)sql",
};
// With one step this is 1. Appending a second makes it 2, and a database at version 1 then runs
// kMigrations[1] alone, so a step that databases have already run must not be edited.
constexpr int kSchemaVersion = static_cast<int>(std::size(kMigrations));

// OR IGNORE skips a row whose userid, uuid and entry are already stored and still succeeds, so a
// batch sent twice adds nothing.
const char* const kInsertReport =
    "INSERT OR IGNORE INTO reports (userid, uuid, gametype, channel, entry, kind, stage, queued_at, "
    "received_at, "
    "received_day) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)";
// Kept for the life of the program because statement() caches by pointer and needs the same one
// each time.
const std::string kRaisePlayer =
    std::string("INSERT INTO players (userid, best_stage, reached_at) VALUES ($1, $2, $3)") +
    sql::kRaisePlayerConflict;

}  // namespace

// One connection with its prepared statements, used by one thread at a time.
class SqliteConn {
public:
    ~SqliteConn()
    {
        // Statements go first: sqlite3_close refuses while any is unfinalized and would leave the
        // connection open.
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }

    static std::unique_ptr<SqliteConn> open(const std::string& path, bool create, std::string& error)
    {
        auto c = std::unique_ptr<SqliteConn>(new SqliteConn());
        // NOMUTEX drops SQLite's own lock on the connection, so two threads must never use it at
        // once: writeMutex_ ensures that for the writer, and read() takes a reader out of the pool
        // while using it.
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
        if (sqlite3_open_v2(path.c_str(), &c->db_, flags, nullptr) != SQLITE_OK) {
            error = "cannot open " + path + ": " + (c->db_ ? sqlite3_errmsg(c->db_) : "out of memory");
            return nullptr;
        }
        sqlite3_extended_result_codes(c->db_, 1);
        // Waits up to 5 seconds for a lock held by another connection, such as an operator command
        // writing the same file, before failing as busy.
        sqlite3_busy_timeout(c->db_, kBusyTimeoutMs);
        // Every commit reaches the disk before the service answers "ok".
        if (!c->exec("PRAGMA synchronous = FULL", error)) return nullptr;
        return c;
    }

    bool exec(const char* sql, std::string& error)
    {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
        error = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        return false;
    }

    // The statement for `sql`, prepared once per connection and reset.
    sqlite3_stmt* statement(const char* sql, std::string& error)
    {
        // The map compares addresses, not text. Pass only literals or strings that outlive the
        // connection: a temporary's address could be reused for other SQL and find the wrong
        // statement.
        auto it = statements_.find(sql);
        if (it != statements_.end()) {
            // A reset keeps the bound values, so they are cleared separately.
            sqlite3_reset(it->second);
            sqlite3_clear_bindings(it->second);
            return it->second;
        }
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(db_);
            return nullptr;
        }
        statements_.emplace(sql, stmt);
        return stmt;
    }

    // Steps a statement that returns no rows.
    bool run(sqlite3_stmt* stmt, std::string& error)
    {
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
        error = sqlite3_errmsg(db_);
        return false;
    }

    // Steps to the next row: 1 a row, 0 done, -1 an error.
    int next(sqlite3_stmt* stmt, std::string& error)
    {
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) return 1;
        if (rc == SQLITE_DONE) return 0;
        error = sqlite3_errmsg(db_);
        return -1;
    }

    // Ends every statement's run, so that none holds the transaction open.
    void resetAll()
    {
        for (auto& [sql, stmt] : statements_) sqlite3_reset(stmt);
    }

    // Reads the first column of the first row. Use it for queries that always give a row, such as
    // count(*), since an empty result returns false without setting error.
    bool count(const char* sql, int64_t& out, std::string& error)
    {
        sqlite3_stmt* s = statement(sql, error);
        if (!s || next(s, error) != 1) return false;
        out = sqlite3_column_int64(s, 0);
        return true;
    }

private:
    SqliteConn() = default;
    sqlite3* db_ = nullptr;
    std::map<const char*, sqlite3_stmt*> statements_;
};

namespace {

void bindText(sqlite3_stmt* s, int i, const std::string& v)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so v may go away before the statement runs. An
    // empty string is bound as '', not NULL, which the NOT NULL columns need.
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt* s, int i)
{
    // The text is fetched before its byte count, because fetching may convert the value and change
    // its length. NULL becomes an empty string.
    const unsigned char* t = sqlite3_column_text(s, i);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s, i)))
             : std::string();
}

// Inserts the player or raises the stored stage. With 7 stored, a report of 5 or 7 changes nothing
// and still succeeds, while 8 replaces both best_stage and reached_at.
bool raisePlayer(SqliteConn& c, const std::string& userid, int stage, int64_t at, std::string& error)
{
    sqlite3_stmt* s = c.statement(kRaisePlayer.c_str(), error);
    if (!s) return false;
    bindText(s, 1, userid);
    sqlite3_bind_int(s, 2, stage);
    sqlite3_bind_int64(s, 3, at);
    return c.run(s, error);
}

}  // namespace

// Readers open with create set to false, so a missing file is an error for them; only the writer
// creates it.
SqliteStore::SqliteStore(std::string path)
    : path_(std::move(path)),
      readers_([this](std::string& error) { return SqliteConn::open(path_, false, error); }, kMaxReaders)
{
}

// Defined here because the header only declares SqliteConn, and destroying the unique_ptr needs
// the complete type.
SqliteStore::~SqliteStore() = default;

std::unique_ptr<SqliteStore> SqliteStore::open(const std::string& path, std::string& error)
{
    // SQLite's memory statistics take one lock for the whole process on
    // every allocation, which serialises the request threads' reads. This
    // must come before SQLite's first use; later it is refused, harmlessly.
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    auto store = std::unique_ptr<SqliteStore>(new SqliteStore(path));
    store->writer_ = SqliteConn::open(path, true, error);
    if (!store->writer_) return nullptr;
    // WAL: readers never wait for the writer. The mode is kept in the file.
    if (!store->writer_->exec("PRAGMA journal_mode = WAL", error)) {
        error = "cannot use " + path + ": " + error;
        return nullptr;
    }
    if (!store->migrate(error)) return nullptr;
    return store;
}

// The mutex queues this process's writers, as they share one connection. The work must not call
// write() again, which would lock the same mutex twice.
template <class Work>
bool SqliteStore::write(Work&& work, std::string& error)
{
    std::lock_guard lock(writeMutex_);
    SqliteConn& c = *writer_;
    // IMMEDIATE takes the write lock at the start, so waiting for another process happens here and
    // not halfway through the work. If it fails there is no transaction to roll back.
    if (!c.exec("BEGIN IMMEDIATE", error)) return false;
    bool ok = work(c, error);
    c.resetAll();
    if (!ok || !c.exec("COMMIT", error)) {
        // The rollback also covers a failed COMMIT, which can leave the transaction open. Its own
        // message is discarded so that error keeps the first cause.
        std::string ignored;
        c.exec("ROLLBACK", ignored);
        return false;
    }
    return true;
}

template <class Work>
bool SqliteStore::read(Work&& work, std::string& error)
{
    std::unique_ptr<SqliteConn> c = readers_.take(error);
    if (!c) return false;
    // One read transaction, so that several statements see one state.
    bool ok = c->exec("BEGIN", error) && work(*c, error);
    c->resetAll();
    std::string ignored;
    // A reader returns to the pool only if both the work and the COMMIT succeeded. When BEGIN
    // fails, COMMIT fails too, so a connection in an unknown state is not reused.
    if (c->exec("COMMIT", ignored) && ok)
        readers_.give(std::move(c));
    else
        readers_.drop(std::move(c));
    return ok;
}

// All steps and the version number commit together, so a failed step leaves the old schema. If two
// processes start on one file, the second waits in write() and then reads the version the first
// has set.
bool SqliteStore::migrate(std::string& error)
{
    return write(
        [&](SqliteConn& c, std::string& err) {
            if (!c.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", err))
                return false;
            int64_t version = 0;
            int64_t rows = 0;
            if (!c.count("SELECT count(*) FROM schema_version", rows, err)) return false;
            if (rows > 0 && !c.count("SELECT max(version) FROM schema_version", version, err)) return false;
            if (version > kSchemaVersion) {
                err = "database schema version " + std::to_string(version) +
                      " is newer than this service's (" + std::to_string(kSchemaVersion) + ")";
                return false;
            }
            for (int64_t v = version; v < kSchemaVersion; ++v)
                if (!c.exec(kMigrations[v], err)) return false;
            if (version == kSchemaVersion) return true;
            // The table holds one row. A new file has none, so version stays 0, step 0 runs and 1
            // is inserted; later upgrades update that row.
            std::string set =
                rows > 0 ? "UPDATE schema_version SET version = " : "INSERT INTO schema_version VALUES (";
            set += std::to_string(kSchemaVersion) + (rows > 0 ? "" : ")");
            return c.exec(set.c_str(), err);
        },
        error);
}

bool SqliteStore::store(const std::vector<Submission>& submissions, int64_t receivedAt, std::string& error)
{
    // Taken once from the time of receipt, so a whole batch counts towards one day, whatever its
    // queuedAt values say.
    int day = utcDay(receivedAt);
    return write(
        [&](SqliteConn& c, std::string& err) {
            for (const Submission& sub : submissions) {
                const Identity& id = sub.identity;
                for (const Report& r : sub.reports) {
                    sqlite3_stmt* s = c.statement(kInsertReport, err);
                    if (!s) return false;
                    bindText(s, 1, id.userid);
                    bindText(s, 2, id.uuid);
                    bindText(s, 3, id.gametype);
                    bindText(s, 4, id.channel);
                    bindText(s, 5, r.entry);
                    sqlite3_bind_int(s, 6, r.kind);
                    sqlite3_bind_int(s, 7, r.stage);
                    bindText(s, 8, r.queuedAt);
                    sqlite3_bind_int64(s, 9, receivedAt);
                    sqlite3_bind_int(s, 10, day);
                    if (!c.run(s, err)) return false;
                    // A report without a user id is stored but creates no player. This also runs
                    // for a report skipped as a duplicate, which is harmless because an equal
                    // stage raises nothing.
                    if (!id.userid.empty() && !raisePlayer(c, id.userid, r.stage, receivedAt, err))
                        return false;
                }
            }
            return true;
        },
        error);
}

bool SqliteStore::ranking(Ranking& out, std::string& error)
{
    out = Ranking{};
    return read(
        [&](SqliteConn& c, std::string& err) {
            sqlite3_stmt* s = c.statement(sql::kRanking, err);
            if (!s) return false;
            for (;;) {
                int step = c.next(s, err);
                if (step < 0) return false;
                if (step == 0) return true;
                // The columns follow the SELECT list of kRanking: pos, userid, nickname, hero,
                // best_stage. Position 20 still goes to top; 30 is the first that goes to
                // reference.
                RankRow row{sqlite3_column_int(s, 0), columnText(s, 1), columnText(s, 2),
                            sqlite3_column_int(s, 3), sqlite3_column_int(s, 4)};
                (row.rank <= kTopRows ? out.top : out.reference).push_back(std::move(row));
            }
        },
        error);
}

// All three queries share one read transaction, so the daily counts and the totals describe the
// same state. Days without reports give no row. The days are appended, so out must come in empty,
// as status() ensures.
bool SqliteStore::counts(Status& out, int firstDay, std::string& error)
{
    return read(
        [&](SqliteConn& c, std::string& err) {
            sqlite3_stmt* s = c.statement(sql::kDays, err);
            if (!s) return false;
            sqlite3_bind_int(s, 1, firstDay);
            for (;;) {
                int step = c.next(s, err);
                if (step < 0) return false;
                if (step == 0) break;
                out.days.push_back(
                    {sqlite3_column_int(s, 0), sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2)});
            }
            return c.count(sql::kCountPlayers, out.players, err) &&
                   c.count(sql::kCountReports, out.reports, err);
        },
        error);
}

// A user id not seen before gets a row with best_stage 0, which the ranking leaves out until a
// stage is raised.
bool SqliteStore::setNickname(const std::string& userid, const std::string& nickname, std::string& error)
{
    return write(
        [&](SqliteConn& c, std::string& err) {
            sqlite3_stmt* s = c.statement(sql::kSetNickname, err);
            if (!s) return false;
            bindText(s, 1, userid);
            bindText(s, 2, nickname);
            return c.run(s, err);
        },
        error);
}

// One transaction covers the whole list, so a failure at one player undoes those before it. If a
// user id appears twice, the later nickname and hero win, and the higher stage.
bool SqliteStore::seed(const std::vector<SeedPlayer>& players, int64_t now, std::string& error)
{
    return write(
        [&](SqliteConn& c, std::string& err) {
            for (const SeedPlayer& p : players) {
                sqlite3_stmt* s = c.statement(sql::kSeedPlayer, err);
                if (!s) return false;
                bindText(s, 1, p.userid);
                bindText(s, 2, p.nickname);
                sqlite3_bind_int(s, 3, p.hero);
                sqlite3_bind_int(s, 4, p.stage);
                sqlite3_bind_int64(s, 5, now);
                if (!c.run(s, err)) return false;
            }
            return true;
        },
        error);
}

bool SqliteStore::reportsOf(const std::string& userid, std::vector<std::string>& entries, std::string& error)
{
    entries.clear();
    return read(
        [&](SqliteConn& c, std::string& err) {
            sqlite3_stmt* s = c.statement(sql::kReportsOf, err);
            if (!s) return false;
            bindText(s, 1, userid);
            for (;;) {
                int step = c.next(s, err);
                if (step < 0) return false;
                if (step == 0) return true;
                entries.push_back(columnText(s, 0));
            }
        },
        error);
}

// Touches no table: it shows that a reader can be had and can run a statement.
bool SqliteStore::ping(std::string& error)
{
    return read(
        [&](SqliteConn& c, std::string& err) {
            int64_t one = 0;
            return c.count("SELECT 1", one, err);
        },
        error);
}

}  // namespace kfs
