/*
 * Gives a test a live service on a real database and reaches it over HTTP. A backend prepares the
 * database, hands out its URL and can start and end an outage; RunningService opens a store on
 * that URL and serves it from its own thread. ServiceSuite joins the two, backend first because
 * the service needs the URL. The backends have no common base class: the suite relies on both
 * offering the same member names. Requests travel through HTTP, while the checks on stored reports
 * ask the store directly.
 */
#pragma once
// The service in this process on an ephemeral port of 127.0.0.1, over one of
// its two stores: SQLite in a temporary file, or a PostgreSQL server that the
// fixture starts itself. The same typed suite runs against both.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/Service.h"
#include "server/Store.h"
#include "tests/support/service/PgCluster.h"

// SQLite in a fresh temporary directory. Its outage: another connection
// holds the write lock, so the service's writes fail after their busy wait.
class SqliteBackend {
public:
    // Decides what the suite expects from /healthz during the outage: 200 if true, 503 if false.
    static constexpr bool kReadsDuringOutage = true;  // WAL readers go on while the writer waits

    ~SqliteBackend()
    {
        // The locking connection is closed before its files are removed. dir_ is empty if setUp
        // never ran or failed, and then there is nothing to remove.
        mend();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    bool setUp(std::string& error)
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/kfs-sqlite-XXXXXX";
        if (!mkdtemp(tmpl)) {
            error = "cannot make a temporary directory";
            return false;
        }
        dir_ = tmpl;
        return true;
    }

    std::string url() const { return "sqlite:" + dir_ + "/keepfire.db"; }

    // Runs on a connection of its own, opened and closed for each call, so it works beside the
    // service's connections.
    bool exec(const std::string& sql, std::string& error)
    {
        sqlite3* db = nullptr;
        bool ok = sqlite3_open((dir_ + "/keepfire.db").c_str(), &db) == SQLITE_OK;
        char* message = nullptr;
        if (ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            error = message ? message : "sqlite error";
            ok = false;
        }
        // Both calls accept null, and SQLite can hand back a handle even when opening fails, so
        // one cleanup path serves every outcome.
        sqlite3_free(message);
        sqlite3_close(db);
        return ok;
    }

    // The connection stays open in locker_ after the return, because the lock lasts only as long
    // as its transaction.
    bool breakStore(std::string& error)
    {
        if (sqlite3_open((dir_ + "/keepfire.db").c_str(), &locker_) != SQLITE_OK) {
            error = "cannot open the database";
            return false;
        }
        return sqlite3_exec(locker_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    bool mendStore(std::string&)
    {
        mend();
        return true;
    }

private:
    // Called by both mendStore and the destructor. Clearing the pointer makes a second call do
    // nothing.
    void mend()
    {
        if (!locker_) return;
        sqlite3_exec(locker_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(locker_);
        locker_ = nullptr;
    }

    std::string dir_;
    sqlite3* locker_ = nullptr;
};

// A real PostgreSQL server of this test's own. Its outage: the server is
// stopped, and later started again on the same port.
class PostgresBackend {
public:
    static constexpr bool kReadsDuringOutage = false;

    bool setUp(std::string& error)
    {
        // The database is created only once the server has started; otherwise the error from start
        // is kept.
        return cluster_.start(error) && cluster_.createDatabase("keepfire", error);
    }
    std::string url() const { return cluster_.url("keepfire"); }

    bool exec(const std::string& sql, std::string& error) { return cluster_.exec("keepfire", sql, error); }

    bool breakStore(std::string& error) { return cluster_.stop(error); }
    bool mendStore(std::string& error) { return cluster_.restart(error); }

private:
    kfstest::PgCluster cluster_;
};

struct Reply {
    int status = 0;  // 0: no answer
    std::string body;
};

// One service (store, HTTP server and its thread) on the backend's database.
struct RunningService {
    std::unique_ptr<kfs::Store> store;
    std::unique_ptr<kfs::Service> service;
    std::thread thread;

    // Port 0 lets the system choose a free port. bind comes before the thread, so its failure is
    // returned here and port() can be used as soon as start succeeds.
    bool start(const std::string& url, std::string& error)
    {
        store = kfs::openStore(url, error);
        if (!store) return false;
        kfs::ServerOptions o;
        o.host = "127.0.0.1";
        o.port = 0;
        o.threads = 8;
        service = std::make_unique<kfs::Service>(*store, o);
        if (!service->bind(error)) return false;
        // The thread keeps a pointer to this object, which must therefore stay in place until the
        // join.
        thread = std::thread([this] { service->run(); });
        return true;
    }

    // The order matters: stop lets run() return, the join waits for it, and the service goes
    // before the store it refers to. Destroying a thread that is still joinable would end the
    // program. The checks also cover a start that failed halfway.
    ~RunningService()
    {
        if (service) service->stop();
        if (thread.joinable()) thread.join();
        service.reset();
        store.reset();
    }

    // Each call makes its own client, so several threads can call it at once. The long read
    // timeout leaves room for a write that waits on a locked database.
    Reply get(const std::string& target) const
    {
        httplib::Client c("127.0.0.1", service->port());
        c.set_connection_timeout(5, 0);
        c.set_read_timeout(20, 0);
        c.set_write_timeout(5, 0);
        auto r = c.Get(target.c_str());
        if (!r) return {};
        return {r->status, r->body};
    }
};

template <class Backend>
class ServiceSuite : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(backend_.setUp(error)) << "cannot start the store: " << error;
        ASSERT_TRUE(main_.start(backend_.url(), error)) << error;
    }

    // A report request from one player; entries joined by "|" and encoded.
    static std::string reportTarget(const std::string& userid, const std::vector<std::string>& entries,
                                    const std::string& uuid = "dev-1")
    {
        // An empty entry after a good one leaves a trailing "|", which is how a test sends an
        // empty entry.
        std::string batch;
        for (const std::string& e : entries) batch += (batch.empty() ? "" : "|") + e;
        return "/info.ashx?i=" + encode(batch) + "&userid=" + encode(userid) + "&uuid=" + encode(uuid) +
               "&gametype=0&channel=test";
    }

    static std::string encode(const std::string& s)
    {
        static const char hex[] = "0123456789ABCDEF";
        std::string out;
        // The unsigned type keeps bytes above 127 from turning negative, which would break both
        // isalnum and the index into hex. For example "|" is 0x7C, so 7 and 12 pick "7" and "C"
        // and give "%7C".
        for (unsigned char c : s) {
            if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
                out += static_cast<char>(c);
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        return out;
    }

    Reply report(const std::string& userid, const std::vector<std::string>& entries,
                 const std::string& uuid = "dev-1")
    {
        return main_.get(reportTarget(userid, entries, uuid));
    }

    // The asking player need not be known to the store, but the request is refused without a full
    // identity.
    Reply rank() { return main_.get("/rank.ashx?userid=me&uuid=dev-1&gametype=0&channel=test"); }

    std::vector<std::string> reportsOf(const std::string& userid)
    {
        std::vector<std::string> entries;
        std::string error;
        EXPECT_TRUE(main_.store->reportsOf(userid, entries, error)) << error;
        return entries;
    }

    int64_t storedReports()
    {
        kfs::Status s;
        std::string error;
        EXPECT_TRUE(main_.store->status(s, 1, 0, error)) << error;
        return s.reports;
    }

    // Declared before main_, so it is destroyed after it: the service has stopped before its
    // database goes away.
    Backend backend_;
    RunningService main_;
};

struct BackendNames {
    template <class T>
    static std::string GetName(int)
    {
        // Any type other than SqliteBackend is named Postgres, so a third backend needs a branch
        // here.
        return std::is_same_v<T, SqliteBackend> ? "Sqlite" : "Postgres";
    }
};

using Backends = ::testing::Types<SqliteBackend, PostgresBackend>;
