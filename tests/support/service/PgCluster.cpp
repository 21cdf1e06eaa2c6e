/*
 * Runs a throwaway PostgreSQL server through Subprocess children: a short initdb, then the
 * long-lived postgres. start() finds the binaries, makes the directory, fills it and calls
 * launch(), which succeeds only once waitReady() gets a ping answered. These steps leave the
 * directory, port, user and options in members, and restart() launches from them again, so it
 * needs an earlier start(). SQL runs over the Unix socket in the directory, with one new
 * connection per call, while url() gives the TCP address.
 */
#include "tests/support/service/PgCluster.h"

#include <libpq-fe.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace kfstest {

namespace {

constexpr const char* kSuperuser = "keepfire";

// An empty name is refused first, since it would become /initdb and /postgres at the root.
bool hasServer(const std::string& dir)
{
    return !dir.empty() && access((dir + "/initdb").c_str(), X_OK) == 0 &&
           access((dir + "/postgres").c_str(), X_OK) == 0;
}

std::string pgConfigBinDir()
{
    for (const char* pgConfig : {"/usr/bin/pg_config", "/usr/lib/postgresql/bin/pg_config"}) {
        if (access(pgConfig, X_OK) != 0) continue;
        std::string out;
        // Any exit code but 0 moves on to the next candidate, including the -1 of a time-out after
        // 10 s.
        if (runCommand({pgConfig, "--bindir"}, out, 10) != 0) continue;
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }
    return "";
}

}  // namespace

std::string PgCluster::binDir(std::string& error)
{
    std::string dir = pgConfigBinDir();
    if (hasServer(dir)) return dir;
    // The newest server version installed.
    std::string best;
    // With an error code, a missing directory gives an empty loop instead of an exception, and the
    // message below is reached.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
        std::string bin = e.path().string() + "/bin";
        // Versions compare as numbers: of "9" and "15" the second wins, where a comparison of text
        // would choose "9".
        if (hasServer(bin) &&
            (best.empty() || std::atoi(e.path().filename().c_str()) > std::atoi(best.c_str())))
            best = e.path().filename().string();
    }
    if (!best.empty()) return "/usr/lib/postgresql/" + best + "/bin";
    error =
        "no PostgreSQL server found in pg_config --bindir or /usr/lib/postgresql/*/bin (install the "
        "postgresql package: make deps)";
    return "";
}

PgCluster::~PgCluster()
{
    // The server has to end before its directory goes, as it still writes there. A destructor
    // can't report a failure, so both errors are dropped.
    std::string ignored;
    stop(ignored);
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

bool PgCluster::start(std::string& error, Options options)
{
    // Kept for launch(), which reads them again on a restart.
    options_ = options;
    bin_ = binDir(error);
    if (bin_.empty()) return false;
    char tmpl[] = "/tmp/kf-pg-XXXXXX";
    if (!mkdtemp(tmpl)) {
        error = "cannot make a temporary directory";
        return false;
    }
    dir_ = tmpl;
    as_ = unprivilegedUser();
    // mkdtemp makes the directory for its owner alone (mode 0700), so without this the
    // unprivileged initdb and postgres could not enter it.
    if (as_.enabled && chown(dir_.c_str(), as_.uid, as_.gid) != 0) {
        error = "cannot hand " + dir_ + " to the unprivileged user";
        return false;
    }
    Subprocess initdb;
    // "trust" asks for no password, which is why neither the connection strings nor url() carry
    // one.
    if (!initdb.start({bin_ + "/initdb", "-D", dir_ + "/data", "-U", kSuperuser, "-A", "trust", "-E", "UTF8",
                       "--no-locale", "--no-sync"},
                      dir_ + "/initdb.log", false, as_, error))
        return false;
    int code = -1;
    // On a time-out wait() leaves code at -1, so the message says "exit -1", and the destructor of
    // initdb then kills the child.
    if (!initdb.wait(120, code) || code != 0) {
        error = "initdb failed (exit " + std::to_string(code) + "): " + readFile(dir_ + "/initdb.log");
        return false;
    }
    // The port is free when picked, but something else may take it before
    // the server binds: then try another.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freePort();
        if (launch(error)) return true;
        // A new port helps only against a failed bind. For another cause the loop ends at once and
        // keeps the error from launch().
        if (log().find("could not bind") == std::string::npos &&
            log().find("could not create any TCP/IP sockets") == std::string::npos)
            return false;
    }
    return false;
}

bool PgCluster::launch(std::string& error)
{
    std::vector<std::string> argv{bin_ + "/postgres",
                                  "-D",
                                  dir_ + "/data",
                                  "-k",
                                  dir_,
                                  "-h",
                                  "127.0.0.1",
                                  "-p",
                                  std::to_string(port_),
                                  "-c",
                                  "max_connections=" + std::to_string(options_.maxConnections),
                                  "-c",
                                  "shared_buffers=" + std::string(options_.durable ? "256MB" : "16MB")};
    // These settings give up crash safety for speed: a power failure could damage the cluster, but
    // it is deleted after use anyway. After a normal stop() the data is still there for restart().
    if (!options_.durable)
        for (const char* c : {"fsync=off", "synchronous_commit=off", "full_page_writes=off"}) {
            argv.push_back("-c");
            argv.push_back(c);
        }
    // On a further attempt this destroys the Subprocess of the last one, whose destructor kills a
    // child that still runs.
    server_ = std::make_unique<Subprocess>();
    if (!server_->start(argv, dir_ + "/server.log", false, as_, error)) return false;
    return waitReady(60, error);
}

bool PgCluster::waitReady(double seconds, std::string& error)
{
    // libpq takes a host that begins with a slash as a socket directory. The connect time-out
    // keeps a single ping from blocking the loop for long.
    std::string conninfo = "host=" + dir_ + " port=" + std::to_string(port_) + " user=" + kSuperuser +
                           " dbname=postgres connect_timeout=2";
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // Looked at before each ping, so a server that fails to bind is noticed within
        // milliseconds and start() can try another port, rather than after the full time.
        if (!server_->running()) {
            error = "postgres ended before it was ready: " + log();
            return false;
        }
        // A server that is still starting up rejects connections, which is a different result and
        // counts as not ready.
        if (PQping(conninfo.c_str()) == PQPING_OK) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    error = "postgres not ready after " + std::to_string(static_cast<int>(seconds)) + " s: " + log();
    return false;
}

bool PgCluster::stop(std::string& error)
{
    if (!server_) return true;
    // SIGINT: fast shutdown (open connections are ended).
    int code = server_->stop(SIGINT, 30);
    // Dropped even after a bad exit: pid() then gives -1 and restart() launches anew instead of
    // taking the server as running.
    server_.reset();
    if (code != 0) {
        error = "postgres did not stop cleanly (" + std::to_string(code) + ")";
        return false;
    }
    return true;
}

bool PgCluster::restart(std::string& error)
{
    // A server that was not stopped is left alone. Otherwise port_ is used again, so addresses
    // from url() stay valid.
    if (server_) return true;
    return launch(error);
}

bool PgCluster::createDatabase(const std::string& name, std::string& error)
{
    // The name goes into the SQL without quotes, where PostgreSQL folds capitals: "Ab" would
    // create "ab", and a later connection to "Ab" would not find it.
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
            error = "bad database name";
            return false;
        }
    return exec("postgres", "CREATE DATABASE " + name, error);
}

bool PgCluster::exec(const std::string& database, const std::string& sql, std::string& error)
{
    std::string conninfo = "host=" + dir_ + " port=" + std::to_string(port_) + " user=" + kSuperuser +
                           " dbname=" + database + " connect_timeout=5";
    PGconn* c = PQconnectdb(conninfo.c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
        PGresult* r = PQexec(c, sql.c_str());
        // Statements without rows give the first status, queries the second; the rows themselves
        // are dropped.
        ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        // Copied before PQclear, which frees the message along with the result.
        if (!ok) error = PQresultErrorMessage(r);
        PQclear(r);
    } else {
        error = PQerrorMessage(c);
    }
    // Needed after a failed connection too, since libpq still allocates the object.
    PQfinish(c);
    return ok;
}

std::string PgCluster::url(const std::string& database) const
{
    return "postgresql://" + std::string(kSuperuser) + "@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::string PgCluster::log() const
{
    // The file is appended to, so after a restart it also holds the output of earlier runs.
    return dir_.empty() ? "" : readFile(dir_ + "/server.log");
}

}  // namespace kfstest
