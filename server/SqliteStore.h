#pragma once
// The store in one SQLite file (WAL mode, every commit synced). One writer
// connection behind a lock; the request threads read through a pool of
// their own connections, as many as there are threads to call, which WAL
// lets run beside the writer and each other.
#include <memory>
#include <mutex>

#include "server/Pool.h"
#include "server/Store.h"

struct sqlite3;

namespace kfs {

class SqliteConn;

class SqliteStore : public Store {
public:
    // Opens (creating it when missing) and migrates the database at `path`,
    // with up to `readers` reader connections.
    static std::unique_ptr<SqliteStore> open(const std::string& path, std::string& error, size_t readers);
    ~SqliteStore() override;

    std::string describe() const override { return "sqlite:" + path_; }
    bool store(const std::vector<Submission>& submissions, int64_t receivedAt, std::string& error) override;
    bool ranking(Ranking& out, std::string& error) override;
    bool setNickname(const std::string& userid, const std::string& nickname, std::string& error) override;
    bool seed(const std::vector<SeedPlayer>& players, int64_t now, std::string& error) override;
    bool reportsOf(const std::string& userid, std::vector<std::string>& entries, std::string& error) override;
    bool ping(std::string& error) override;

protected:
    bool counts(Status& out, int firstDay, std::string& error) override;

private:
    SqliteStore(std::string path, size_t readers);
    bool migrate(std::string& error);
    // Runs `work` inside BEGIN IMMEDIATE ... COMMIT on the writer
    // connection; rolls back when it fails.
    template <class Work>
    bool write(Work&& work, std::string& error);
    template <class Work>
    bool read(Work&& work, std::string& error);

    std::string path_;
    std::mutex writeMutex_;
    std::unique_ptr<SqliteConn> writer_;
    Pool<SqliteConn> readers_;
};

}  // namespace kfs
