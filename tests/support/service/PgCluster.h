#pragma once
// A private PostgreSQL server for a test or a benchmark: a new cluster
// (initdb) in a temporary directory, listening on a Unix socket in that
// directory and on an ephemeral port of 127.0.0.1. PostgreSQL refuses to run
// as root, so as root the cluster belongs to "nobody". The binaries come from
// Debian's package (pg_config --bindir, or /usr/lib/postgresql/*/bin), never
// from PATH.
#include <memory>
#include <string>

#include "tests/support/service/Subprocess.h"

namespace kfstest {

class PgCluster {
public:
    struct Options {
        bool durable = false;  // fsync and synchronous commits (for figures); off for tests
        int maxConnections = 100;
    };

    PgCluster() = default;
    ~PgCluster();  // stops the server and removes the directory

    // Makes and starts the cluster; false with the reason (and the server's
    // log) in error.
    bool start(std::string& error, Options options);
    bool start(std::string& error) { return start(error, Options{}); }
    // Fast shutdown: connections are ended. The cluster can start again.
    bool stop(std::string& error);
    // Starts the stopped cluster again, on the same port.
    bool restart(std::string& error);

    bool createDatabase(const std::string& name, std::string& error);
    // Runs SQL in a database as the superuser.
    bool exec(const std::string& database, const std::string& sql, std::string& error);

    // A libpq URL over TCP (the way a service on another machine connects).
    std::string url(const std::string& database) const;
    int port() const { return port_; }
    // The server's main process (its connections are its children); -1 when stopped.
    pid_t pid() const { return server_ ? server_->pid() : -1; }
    std::string log() const;

    // Where initdb and postgres are; empty with the reason in error.
    static std::string binDir(std::string& error);

private:
    bool launch(std::string& error);
    bool waitReady(double seconds, std::string& error);

    std::string bin_;
    std::string dir_;
    int port_ = 0;
    Options options_;
    RunAs as_;
    std::unique_ptr<Subprocess> server_;
};

}  // namespace kfstest
