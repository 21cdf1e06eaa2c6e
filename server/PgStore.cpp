#include "server/PgStore.h"

#include <libpq-fe.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "server/Sql.h"

namespace kfs {

namespace {

// Connections cost the database a process each: a service keeps few.
constexpr size_t kMaxReaders = 16;
// Groups of reports stored side by side. Two let one group's statement run
// while the other's commit waits for the disk; more only split the waiting
// batches into smaller groups, for more commits of the same rows.
constexpr size_t kWriters = 2;
constexpr int kAttempts = 3;
// Any number will do, as long as every process uses the same one: it keeps
// two services starting at once from migrating the schema together.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(4740202)";

// The schema a new database gets.
constexpr const char* kSchema = R"sql(
CREATE TABLE reports (
    userid TEXT COLLATE "C" NOT NULL,
    uuid TEXT COLLATE "C" NOT NULL,
    gametype TEXT NOT NULL,
    channel TEXT NOT NULL,
    entry TEXT COLLATE "C" NOT NULL,
    kind SMALLINT NOT NULL,
    stage INTEGER NOT NULL,
    queued_at TEXT NOT NULL,
    received_at BIGINT NOT NULL,
    received_day INTEGER NOT NULL,
    UNIQUE (userid, uuid, entry)
);
CREATE INDEX reports_day ON reports USING brin (received_day);
CREATE TABLE players (
    userid TEXT COLLATE "C" PRIMARY KEY,
    nickname TEXT,
    hero INTEGER NOT NULL DEFAULT 0,
    best_stage INTEGER NOT NULL DEFAULT 0,
    reached_at BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX players_rank ON players (best_stage DESC, reached_at, userid);
)sql";

// The steps that bring an older database to kSchema: step i takes it from
// version i + 1 to i + 2.
const char* const kMigrations[] = {
    // Version 1 gave every report an id from a sequence and indexed the day
    // with a B-tree: every writer appended to the same last page of both
    // indexes and waited for the others there. A report's key is the
    // player, the device and the entry; the days are found through a block
    // range index, which rows appended at the table's end leave alone.
    R"sql(
ALTER TABLE reports DROP COLUMN id;
DROP INDEX reports_day;
CREATE INDEX reports_day ON reports USING brin (received_day);
)sql",
};
constexpr int kSchemaVersion = 1 + static_cast<int>(std::size(kMigrations));

struct ResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// libpq's messages run over several lines: one line for the log.
std::string message(const char* text)
{
    std::string s;
    for (const char* p = text ? text : ""; *p; ++p) {
        bool blank = *p == '\n' || *p == '\t' || *p == '\r' || *p == ' ';
        if (!blank)
            s += *p;
        else if (!s.empty() && s.back() != ' ')
            s += ' ';
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

int intValue(PGresult* r, int row, int col)
{
    return std::atoi(PQgetvalue(r, row, col));
}
int64_t int64Value(PGresult* r, int row, int col)
{
    return std::atoll(PQgetvalue(r, row, col));
}
std::string textValue(PGresult* r, int row, int col)
{
    return std::string(PQgetvalue(r, row, col), static_cast<size_t>(PQgetlength(r, row, col)));
}

// A text array literal for a parameter ("{\"a\",\"b\"}"): every element
// quoted, with backslashes and quotes escaped, so a value is only ever an
// element.
class ArrayText {
public:
    void add(const std::string& value)
    {
        text_ += text_.empty() ? "{\"" : ",\"";
        for (char c : value) {
            if (c == '"' || c == '\\') text_ += '\\';
            text_ += c;
        }
        text_ += '"';
    }
    std::string text() const { return text_.empty() ? "{}" : text_ + "}"; }

private:
    std::string text_;
};

// A group's reports and its players' best stages in one statement. It joins
// nothing, so that its plan (made once per connection, maybe while the
// tables were still empty) cannot turn into a scan of a whole table.
const std::string kStoreReports =
    std::string(
        "WITH added AS (INSERT INTO reports (userid, uuid, gametype, channel, entry, kind, stage, queued_at, "
        "received_at, received_day) SELECT u, d, g, c, e, k, s, q, $9::bigint, $10::integer FROM "
        "unnest($1::text[], $2::text[], $3::text[], $4::text[], $5::text[], $6::smallint[], $7::integer[], "
        "$8::text[]) AS t (u, d, g, c, e, k, s, q) ON CONFLICT (userid, uuid, entry) DO NOTHING) "
        "INSERT INTO players (userid, best_stage, reached_at) SELECT u, s, $9::bigint FROM "
        "unnest($11::text[], $12::integer[]) AS p (u, s)") +
    sql::kRaisePlayerConflict;

}  // namespace

class PgConn {
public:
    ~PgConn() { PQfinish(conn_); }

    static std::unique_ptr<PgConn> open(const std::string& url, std::string& error)
    {
        // Defaults first: what the URL says overrides them.
        const char* keys[] = {"connect_timeout", "application_name", "options", "dbname", nullptr};
        const char* values[] = {"5", "keepfire-service",
                                "-c statement_timeout=5000 -c client_min_messages=warning", url.c_str(),
                                nullptr};
        PGconn* conn = PQconnectdbParams(keys, values, 1);
        if (!conn || PQstatus(conn) != CONNECTION_OK) {
            error = "cannot connect to PostgreSQL: " + message(conn ? PQerrorMessage(conn) : "out of memory");
            PQfinish(conn);
            return nullptr;
        }
        auto c = std::unique_ptr<PgConn>(new PgConn());
        c->conn_ = conn;
        return c;
    }

    bool broken() const { return PQstatus(conn_) != CONNECTION_OK; }
    const std::string& lastState() const { return state_; }

    std::string describe() const
    {
        const char* host = PQhost(conn_);
        return std::string("postgresql://") + PQuser(conn_) + "@" + (host ? host : "") + ":" + PQport(conn_) +
               "/" + PQdb(conn_);
    }

    // Runs one or more statements without parameters.
    bool exec(const char* sql, std::string& error)
    {
        Result r(PQexec(conn_, sql));
        return check(r.get(), error);
    }

    // Runs a statement with text parameters; prepared once per connection
    // under `name` when a name is given. Null on failure.
    Result query(const char* name, const char* sql, const std::vector<std::string>& params,
                 std::string& error)
    {
        std::vector<const char*> values;
        std::vector<int> lengths;
        values.reserve(params.size());
        lengths.reserve(params.size());
        for (const std::string& p : params) {
            values.push_back(p.c_str());
            lengths.push_back(static_cast<int>(p.size()));
        }
        int n = static_cast<int>(params.size());
        Result r;
        if (name) {
            if (!prepared_.count(name)) {
                Result p(PQprepare(conn_, name, sql, n, nullptr));
                if (!check(p.get(), error)) return nullptr;
                prepared_.insert(name);
            }
            r.reset(PQexecPrepared(conn_, name, n, values.data(), lengths.data(), nullptr, 0));
        } else {
            r.reset(PQexecParams(conn_, sql, n, nullptr, values.data(), lengths.data(), nullptr, 0));
        }
        if (!check(r.get(), error)) return nullptr;
        return r;
    }

private:
    PgConn() = default;

    bool check(PGresult* r, std::string& error)
    {
        ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) {
            state_.clear();
            return true;
        }
        const char* code = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        state_ = code ? code : "";
        error = message(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
        if (error.empty()) error = message(PQerrorMessage(conn_));
        return false;
    }

    PGconn* conn_ = nullptr;
    std::set<std::string> prepared_;
    std::string state_;
};

namespace {

// Worth running again on a new attempt: a deadlock or serialization failure.
bool transient(const PgConn& c)
{
    return c.lastState() == "40P01" || c.lastState() == "40001";
}

bool migrate(PgConn& c, std::string& error)
{
    if (!c.exec("BEGIN", error)) return false;
    auto fail = [&] {
        std::string ignored;
        c.exec("ROLLBACK", ignored);
        return false;
    };
    if (!c.exec(kMigrationLock, error) ||
        !c.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", error))
        return fail();
    Result r = c.query(nullptr, "SELECT coalesce(max(version), 0), count(*) FROM schema_version", {}, error);
    if (!r) return fail();
    int version = intValue(r.get(), 0, 0);
    bool hasRow = int64Value(r.get(), 0, 1) > 0;
    if (version > kSchemaVersion) {
        error = "database schema version " + std::to_string(version) + " is newer than this service's (" +
                std::to_string(kSchemaVersion) + ")";
        return fail();
    }
    if (version == 0 && !c.exec(kSchema, error)) return fail();
    for (int v = version; v > 0 && v < kSchemaVersion; ++v)
        if (!c.exec(kMigrations[v - 1], error)) return fail();
    if (version < kSchemaVersion) {
        const char* set =
            hasRow ? "UPDATE schema_version SET version = $1" : "INSERT INTO schema_version VALUES ($1)";
        if (!c.query(nullptr, set, {std::to_string(kSchemaVersion)}, error)) return fail();
    }
    return c.exec("COMMIT", error) || fail();
}

}  // namespace

PgStore::PgStore(std::string url)
    : url_(std::move(url)),
      writers_([this](std::string& error) { return PgConn::open(url_, error); }, kWriters),
      readers_([this](std::string& error) { return PgConn::open(url_, error); }, kMaxReaders)
{
}

PgStore::~PgStore() = default;

std::unique_ptr<PgStore> PgStore::open(const std::string& url, std::string& error)
{
    auto store = std::unique_ptr<PgStore>(new PgStore(url));
    std::unique_ptr<PgConn> c = store->writers_.take(error);
    if (!c) return nullptr;
    store->describe_ = c->describe();
    if (!migrate(*c, error)) {
        error = "cannot prepare the database: " + error;
        return nullptr;
    }
    store->writers_.give(std::move(c));
    return store;
}

template <class Work>
bool PgStore::write(Work&& work, std::string& error)
{
    std::unique_ptr<PgConn> c;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        c = writers_.take(error);
        if (!c) return false;
        if (work(*c, error)) {
            writers_.give(std::move(c));
            return true;
        }
        if (!c->broken()) {
            // A deadlock or serialization failure is worth another try.
            bool again = transient(*c);
            writers_.give(std::move(c));
            if (!again) return false;
            continue;
        }
        // The database went away (or was restarted): the idle connections
        // went with it. A new one is tried at once.
        writers_.drop(std::move(c));
        writers_.clear();
    }
    return false;
}

template <class Work>
bool PgStore::read(Work&& work, std::string& error)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::unique_ptr<PgConn> c = readers_.take(error);
        if (!c) return false;
        if (work(*c, error)) {
            readers_.give(std::move(c));
            return true;
        }
        if (!c->broken()) {
            readers_.give(std::move(c));
            return false;
        }
        // The idle ones went down with it.
        readers_.drop(std::move(c));
        readers_.clear();
    }
    return false;
}

bool PgStore::store(const std::vector<Submission>& submissions, int64_t receivedAt, std::string& error)
{
    // One statement for the whole group, the rows passed as arrays: the
    // reports, then the players' best stages. Rows are unique and sorted, so
    // that processes storing the same reports take their locks in one order.
    using Row = std::pair<const Identity*, const Report*>;
    std::vector<Row> rows;
    for (const Submission& s : submissions)
        for (const Report& r : s.reports) rows.emplace_back(&s.identity, &r);
    auto key = [](const Row& row) { return std::tie(row.first->userid, row.first->uuid, row.second->entry); };
    std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return key(a) < key(b); });
    rows.erase(
        std::unique(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return key(a) == key(b); }),
        rows.end());
    if (rows.empty()) return true;
    std::map<std::string, int> best;
    for (const Row& row : rows) {
        if (row.first->userid.empty()) continue;
        int& stage = best[row.first->userid];
        stage = std::max(stage, row.second->stage);
    }

    std::vector<ArrayText> columns(8);
    for (const Row& row : rows) {
        const Identity& id = *row.first;
        const Report& r = *row.second;
        columns[0].add(id.userid);
        columns[1].add(id.uuid);
        columns[2].add(id.gametype);
        columns[3].add(id.channel);
        columns[4].add(r.entry);
        columns[5].add(std::to_string(r.kind));
        columns[6].add(std::to_string(r.stage));
        columns[7].add(r.queuedAt);
    }
    ArrayText users, stages;
    for (const auto& [userid, stage] : best) {
        users.add(userid);
        stages.add(std::to_string(stage));
    }
    std::vector<std::string> params;
    params.reserve(12);
    for (ArrayText& c : columns) params.push_back(c.text());
    params.push_back(std::to_string(receivedAt));
    params.push_back(std::to_string(utcDay(receivedAt)));
    params.push_back(users.text());
    params.push_back(stages.text());
    return write(
        [&](PgConn& c, std::string& err) {
            return c.query("store_reports", kStoreReports.c_str(), params, err) != nullptr;
        },
        error);
}

bool PgStore::ranking(Ranking& out, std::string& error)
{
    return read(
        [&](PgConn& c, std::string& err) {
            out = Ranking{};
            Result r = c.query("ranking", sql::kRanking, {}, err);
            if (!r) return false;
            for (int i = 0; i < PQntuples(r.get()); ++i) {
                RankRow row{intValue(r.get(), i, 0), textValue(r.get(), i, 1), textValue(r.get(), i, 2),
                            intValue(r.get(), i, 3), intValue(r.get(), i, 4)};
                (row.rank <= kTopRows ? out.top : out.reference).push_back(std::move(row));
            }
            return true;
        },
        error);
}

bool PgStore::counts(Status& out, int firstDay, std::string& error)
{
    return read(
        [&](PgConn& c, std::string& err) {
            out.days.clear();
            Result d = c.query("days", sql::kDays, {std::to_string(firstDay)}, err);
            if (!d) return false;
            for (int i = 0; i < PQntuples(d.get()); ++i)
                out.days.push_back(
                    {intValue(d.get(), i, 0), int64Value(d.get(), i, 1), int64Value(d.get(), i, 2)});
            Result p = c.query("count_players", sql::kCountPlayers, {}, err);
            if (!p) return false;
            Result r = c.query("count_reports", sql::kCountReports, {}, err);
            if (!r) return false;
            out.players = int64Value(p.get(), 0, 0);
            out.reports = int64Value(r.get(), 0, 0);
            return true;
        },
        error);
}

bool PgStore::setNickname(const std::string& userid, const std::string& nickname, std::string& error)
{
    return write(
        [&](PgConn& c, std::string& err) {
            return c.query("set_nickname", sql::kSetNickname, {userid, nickname}, err) != nullptr;
        },
        error);
}

bool PgStore::seed(const std::vector<SeedPlayer>& players, int64_t now, std::string& error)
{
    return write(
        [&](PgConn& c, std::string& err) {
            if (!c.exec("BEGIN", err)) return false;
            for (const SeedPlayer& p : players) {
                std::vector<std::string> params{p.userid, p.nickname, std::to_string(p.hero),
                                                std::to_string(p.stage), std::to_string(now)};
                if (!c.query("seed", sql::kSeedPlayer, params, err)) {
                    std::string ignored;
                    c.exec("ROLLBACK", ignored);
                    return false;
                }
            }
            return c.exec("COMMIT", err);
        },
        error);
}

bool PgStore::reportsOf(const std::string& userid, std::vector<std::string>& entries, std::string& error)
{
    return read(
        [&](PgConn& c, std::string& err) {
            entries.clear();
            Result r = c.query("reports_of", sql::kReportsOf, {userid}, err);
            if (!r) return false;
            for (int i = 0; i < PQntuples(r.get()); ++i) entries.push_back(textValue(r.get(), i, 0));
            return true;
        },
        error);
}

size_t PgStore::writers() const
{
    return kWriters;
}

bool PgStore::ping(std::string& error)
{
    return read([&](PgConn& c, std::string& err) { return c.query("ping", "SELECT 1", {}, err) != nullptr; },
                error);
}

}  // namespace kfs
