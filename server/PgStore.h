#pragma once
// The store in a PostgreSQL database, which several service processes can
// share. A few writer connections (each stores a whole group of reports in
// one statement) and a pool of reader connections. A connection that broke is dropped and opened again on the
// next call, so the service carries on once the database is back.
#include <memory>

#include "server/Pool.h"
#include "server/Store.h"

namespace kfs {

class PgConn;

class PgStore : public Store {
public:
    // url: a libpq connection URI ("postgresql://user@host:port/db"); its
    // password, if any, is better kept in PGPASSWORD or ~/.pgpass.
    static std::unique_ptr<PgStore> open(const std::string& url, std::string& error);
    ~PgStore() override;

    std::string describe() const override { return describe_; }
    bool store(const std::vector<Submission>& submissions, int64_t receivedAt, std::string& error) override;
    bool ranking(Ranking& out, std::string& error) override;
    bool setNickname(const std::string& userid, const std::string& nickname, std::string& error) override;
    bool seed(const std::vector<SeedPlayer>& players, int64_t now, std::string& error) override;
    bool reportsOf(const std::string& userid, std::vector<std::string>& entries, std::string& error) override;
    bool ping(std::string& error) override;
    size_t writers() const override;

protected:
    bool counts(Status& out, int firstDay, std::string& error) override;

private:
    explicit PgStore(std::string url);
    template <class Work>
    bool write(Work&& work, std::string& error);
    template <class Work>
    bool read(Work&& work, std::string& error);

    std::string url_;
    std::string describe_;
    Pool<PgConn> writers_;
    Pool<PgConn> readers_;
};

}  // namespace kfs
