// Load on the game service with wrk over 127.0.0.1, bounded in time: report
// batches and ranking answers per second with 100,000 stored reports, on
// SQLite (one process) and on PostgreSQL (four processes on one port), each
// beside the floor: the same HTTP server answering a constant "ok".
//
// The machine may be shared, so the runs are interleaved: every round
// measures the floor right before each store, and a store is judged by its
// medians over the rounds (PostgreSQL by its median share of the floor).
// Each line shows the machine's load average as the run began (which still
// counts the bench's own last runs) and the processors each side kept busy,
// the rest of the machine's processes included.
// Every report run sends batches never stored before; afterwards the bench
// checks that every batch answered "ok" is in the database, and takes the
// store back to its 100,000 reports for the next round.
//
//   bench_service [--seconds N] [--connections N] [--rounds N]
#include <httplib.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/Service.h"
#include "server/Store.h"
#include "tests/support/service/PgCluster.h"
#include "tests/support/service/ServiceProcess.h"

namespace {

constexpr int kPlayers = 20000;
constexpr int kReportsPerPlayer = 5;  // 100,000 reports
constexpr int64_t kPrefilled = int64_t{kPlayers} * kReportsPerPlayer;
constexpr int kPgProcesses = 4;
constexpr int kEntriesPerBatch = 5;

// A report request per call, as the game sends them: five battle starts of
// one of 2,000 players per wrk thread, never the same entry twice within a
// run; the device id carries the run's name (wrk's argument), so that no two
// runs send the same entries either.
const char* const kReportScript = R"lua(
local threads = 0
function setup(thread)
  threads = threads + 1
  thread:set("tid", threads)
end
function init(args)
  run = args[1] or "bench"
  counter = 0
end
function request()
  counter = counter + 1
  local parts = {}
  for k = 1, 5 do
    local stage = (counter * 7 + k) % 300 + 1
    local time = 20260101000000 + counter * 5 + k
    parts[k] = string.format("2%%2C%d%%2C%.0f", stage, time)
  end
  local user = string.format("bench%d-%d", tid, counter % 2000)
  return wrk.format("GET", "/info.ashx?i=" .. table.concat(parts, "%7C") .. "&userid=" .. user ..
                    "&uuid=" .. run .. "&gametype=0&channel=bench")
end
)lua";

const char* const kRankTarget = "/rank.ashx?userid=bench&uuid=bench&gametype=0&channel=bench";

struct Figures {
    double perSecond = 0;
    double p99Ms = 0;
    long requests = 0;  // answered (wrk's "N requests in")
    long failed = 0;    // answers other than 2xx, and socket errors
    bool ok = false;
    double load = 0;         // the machine's load average when the run began
    double serverCores = 0;  // processor time of the service processes (or the floor) per second
    double pgCores = 0;      // of the PostgreSQL server
    double wrkCores = 0;
    double otherCores = 0;  // of everything else on the machine
};

double toMs(const std::string& value)
{
    double v = std::atof(value.c_str());
    if (value.find("us") != std::string::npos) return v / 1000;
    if (value.find("ms") != std::string::npos) return v;
    if (value.find('s') != std::string::npos) return v * 1000;
    return v;
}

Figures parseWrk(const std::string& out)
{
    Figures f;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "Requests/sec:") {
            words >> f.perSecond;
            f.ok = true;
        } else if (first == "99%") {
            std::string v;
            words >> v;
            f.p99Ms = toMs(v);
        } else if (line.find(" requests in ") != std::string::npos) {
            f.requests = std::atol(line.c_str());
        } else if (line.find("Non-2xx or 3xx responses:") != std::string::npos) {
            f.failed += std::atol(line.c_str() + line.find(':') + 1);
        } else if (first == "Socket" && line.find("errors:") != std::string::npos) {
            // "Socket errors: connect 0, read 0, write 0, timeout 0"
            for (const char* k : {"connect ", "read ", "write ", "timeout "}) {
                size_t at = line.find(k);
                if (at != std::string::npos) f.failed += std::atol(line.c_str() + at + std::strlen(k));
            }
        }
    }
    return f;
}

double loadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

// Processor time (user and system, seconds) of a process, and of the
// processes whose parent it is when `children` is set.
double processSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string v;
    double ticks = 0;
    for (int i = 3; fields >> v; ++i)
        if (i == 14 || i == 15) ticks += std::atof(v.c_str());  // utime, stime
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double treeSeconds(pid_t parent)
{
    double total = processSeconds(parent);
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        std::string name = e.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        std::string state;
        long ppid = 0;
        fields >> state >> ppid;
        if (ppid == parent) total += processSeconds(std::atoi(name.c_str()));
    }
    return total;
}

// Processor time the whole machine spent busy (seconds, all processors).
double machineBusySeconds()
{
    std::ifstream in("/proc/stat");
    std::string cpu;
    in >> cpu;
    double busy = 0;
    long v = 0;
    // user nice system idle iowait irq softirq steal
    for (int i = 0; i < 8 && in >> v; ++i)
        if (i != 3 && i != 4) busy += static_cast<double>(v);
    return busy / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double childrenSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double selfSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// What serves a run: the service processes (none: the floor, in this
// process), and the PostgreSQL server if any.
struct Servers {
    std::vector<pid_t> services;
    pid_t postgres = -1;

    double serviceSeconds() const
    {
        if (services.empty()) return selfSeconds();
        double total = 0;
        for (pid_t p : services) total += processSeconds(p);
        return total;
    }
    double postgresSeconds() const { return postgres > 0 ? treeSeconds(postgres) : 0; }
};

struct Bench {
    double seconds = 5;
    int connections = 256;
    int rounds = 3;
    std::string dir;
    std::string script;
    int runs = 0;

    // An open connection keeps a request thread of its server: every server
    // gets as many threads as wrk opens connections.
    int serverThreads() const { return std::max(32, connections); }
    std::vector<std::string> threadArgs() const { return {"--threads", std::to_string(serverThreads())}; }

    Figures wrk(int port, bool reports, const Servers& servers, const char* what)
    {
        std::string url = "http://127.0.0.1:" + std::to_string(port) + (reports ? "/" : kRankTarget);
        std::vector<std::string> argv{"/usr/bin/wrk",
                                      "-t",
                                      "4",
                                      "-c",
                                      std::to_string(connections),
                                      "-d",
                                      std::to_string(static_cast<int>(seconds)) + "s",
                                      "--latency",
                                      "--timeout",
                                      "5s"};
        if (reports) {
            argv.push_back("-s");
            argv.push_back(script);
        }
        argv.push_back(url);
        if (reports) {
            argv.push_back("--");
            argv.push_back("run" + std::to_string(++runs));
        }
        double load = loadAverage();
        double service0 = servers.serviceSeconds(), pg0 = servers.postgresSeconds(), wrk0 = childrenSeconds();
        double busy0 = machineBusySeconds();
        auto start = std::chrono::steady_clock::now();
        std::string out;
        int code = kfstest::runCommand(argv, out, seconds + 60);
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Figures f = parseWrk(out);
        f.load = load;
        f.serverCores = (servers.serviceSeconds() - service0) / elapsed;
        f.pgCores = (servers.postgresSeconds() - pg0) / elapsed;
        f.wrkCores = (childrenSeconds() - wrk0) / elapsed;
        f.otherCores =
            std::max(0.0, (machineBusySeconds() - busy0) / elapsed - f.serverCores - f.pgCores - f.wrkCores);
        if (code != 0 || !f.ok) {
            std::fprintf(stderr, "wrk failed for %s (exit %d):\n%s\n", what, code, out.c_str());
            f.ok = false;
        }
        return f;
    }
};

void line(const char* what, const Figures& f)
{
    std::printf("  %-40s %8.0f /s  p99 %7.2f ms  failed %ld  load %4.1f  cpu: server %.1f", what, f.perSecond,
                f.p99Ms, f.failed, f.load, f.serverCores);
    if (f.pgCores > 0) std::printf(", postgres %.1f", f.pgCores);
    std::printf(", wrk %.1f, the rest of the machine %.1f cores\n", f.wrkCores, f.otherCores);
    std::fflush(stdout);
}

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string verdict(bool met, const std::string& text)
{
    return (met ? "meets " : "BELOW ") + text;
}

// 100,000 reports of 20,000 players, through the store as the service would
// write them.
bool prefill(const std::string& url)
{
    std::string error;
    std::unique_ptr<kfs::Store> store = kfs::openStore(url, error);
    if (!store) {
        std::fprintf(stderr, "cannot open %s: %s\n", url.c_str(), error.c_str());
        return false;
    }
    std::vector<kfs::Submission> group;
    int64_t at = 1767225600000000;
    for (int p = 0; p < kPlayers; ++p) {
        kfs::Submission s;
        char id[32];
        std::snprintf(id, sizeof id, "%016x", p * 2654435761u);
        s.identity = {id, "seed", "0", "bench"};
        for (int k = 0; k < kReportsPerPlayer; ++k) {
            kfs::Report r;
            r.kind = 2;
            r.stage = 1 + (p * 31 + k * 17) % 400;
            r.queuedAt = std::to_string(20260101000000LL + k);
            r.entry = "2," + std::to_string(r.stage) + "," + r.queuedAt;
            s.reports.push_back(std::move(r));
        }
        group.push_back(std::move(s));
        if (group.size() == 200) {
            if (!store->store(group, at++, error)) {
                std::fprintf(stderr, "prefill failed: %s\n", error.c_str());
                return false;
            }
            group.clear();
        }
    }
    kfs::Status st;
    if (!store->status(st, 1, at, error) || st.reports != kPrefilled) {
        std::fprintf(stderr, "prefill: %lld reports stored\n", static_cast<long long>(st.reports));
        return false;
    }
    return true;
}

int64_t storedReports(const std::string& url)
{
    std::string error;
    std::unique_ptr<kfs::Store> store = kfs::openStore(url, error);
    kfs::Status st;
    if (!store || !store->status(st, 1, 0, error)) {
        std::fprintf(stderr, "cannot count the reports of %s: %s\n", url.c_str(), error.c_str());
        return -1;
    }
    return st.reports;
}

// Every batch answered "ok" is in the database (batches still in flight when
// wrk stopped may be there too).
bool allStored(const std::string& url, const Figures& reports, const char* what)
{
    // The batches wrk left in flight settle first.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int64_t stored = storedReports(url);
    int64_t answered = int64_t{reports.requests} * kEntriesPerBatch;
    if (stored >= kPrefilled + answered) return true;
    std::fprintf(stderr,
                 "%s: %lld reports answered ok, but only %lld stored beyond the %lld of the prefill\n", what,
                 static_cast<long long>(answered), static_cast<long long>(stored - kPrefilled),
                 static_cast<long long>(kPrefilled));
    return false;
}

// What a report run added goes again, so that each run meets 100,000 reports.
const char* const kForgetRun =
    "DELETE FROM reports WHERE channel = 'bench' AND uuid <> 'seed'; DELETE FROM players WHERE userid LIKE "
    "'bench%'";

bool sqliteForget(const std::string& path)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK && sqlite3_busy_timeout(db, 10000) == SQLITE_OK &&
              sqlite3_exec(db, kForgetRun, nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

struct Row {
    std::vector<double> rates;
    std::vector<double> p99;
    void add(const Figures& f)
    {
        rates.push_back(f.perSecond);
        p99.push_back(f.p99Ms);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    Bench b;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--seconds") b.seconds = std::max(1.0, std::atof(argv[i + 1]));
        if (a == "--connections") b.connections = std::max(1, std::atoi(argv[i + 1]));
        if (a == "--rounds") b.rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    if (access("/usr/bin/wrk", X_OK) != 0) {
        std::fprintf(stderr, "bench_service: wrk is missing (install it: make deps)\n");
        return 1;
    }
    char tmpl[] = "/tmp/kf-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    b.dir = tmpl;
    b.script = b.dir + "/report.lua";
    std::ofstream(b.script) << kReportScript;
    bool complete = true;
    std::string error;

    std::printf(
        "keepfire-service under wrk: 4 threads, %d connections, %.0f s a run, %d rounds, %lld stored "
        "reports, "
        "%u processors\n",
        b.connections, b.seconds, b.rounds, static_cast<long long>(kPrefilled),
        std::thread::hardware_concurrency());

    // The floor: the same server set-up in this process, answering "ok" to everything.
    httplib::Server floorServer;
    kfs::ServerOptions floorOptions;
    floorOptions.port = 0;
    floorOptions.threads = b.serverThreads();
    kfs::configureServer(floorServer, floorOptions);
    floorServer.Get(
        ".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    int floorPort = 0;
    bool inUse = false;
    if (!kfs::bindServer(floorServer, floorOptions, floorPort, inUse, error)) {
        std::fprintf(stderr, "floor: %s\n", error.c_str());
        return 1;
    }
    std::thread floorThread([&] { floorServer.listen_after_bind(); });

    // SQLite: one process.
    const std::string sqlitePath = b.dir + "/bench.db";
    const std::string sqliteUrl = "sqlite:" + sqlitePath;
    kfstest::ServiceProcess sqlite(KFS_SERVICE_BINARY);
    Servers sqliteServers;
    bool haveSqlite = prefill(sqliteUrl);
    if (haveSqlite) {
        std::vector<std::string> args{"--listen", "127.0.0.1:0", "--db", sqliteUrl};
        for (const std::string& a : b.threadArgs()) args.push_back(a);
        haveSqlite = sqlite.start(args, error);
        if (!haveSqlite) std::fprintf(stderr, "%s\n", error.c_str());
        sqliteServers.services.push_back(sqlite.process().pid());
    }

    // PostgreSQL: four processes sharing one database and one port.
    kfstest::PgCluster pg;
    kfstest::PgCluster::Options o;
    o.durable = true;
    o.maxConnections = 300;
    std::vector<std::unique_ptr<kfstest::ServiceProcess>> services;
    Servers pgServers;
    int pgPort = 0;
    bool havePg = pg.start(error, o) && pg.createDatabase("bench", error) && prefill(pg.url("bench"));
    if (!havePg) std::fprintf(stderr, "PostgreSQL: %s\n", error.c_str());
    for (int i = 0; i < kPgProcesses && havePg; ++i) {
        auto s = std::make_unique<kfstest::ServiceProcess>(KFS_SERVICE_BINARY);
        std::vector<std::string> args{"--listen", "127.0.0.1:" + std::to_string(pgPort), "--reuse-port",
                                      "--db", pg.url("bench")};
        for (const std::string& a : b.threadArgs()) args.push_back(a);
        if (!s->start(args, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            havePg = false;
        }
        pgPort = s->port();
        pgServers.services.push_back(s->process().pid());
        services.push_back(std::move(s));
    }
    pgServers.postgres = pg.pid();
    complete = haveSqlite && havePg;

    Servers floorServers;
    Row floorRow, sqliteRank, sqliteReports, pgRank, pgReports;
    std::vector<double> pgShare;
    for (int round = 1; round <= b.rounds && complete; ++round) {
        std::printf("round %d of %d\n", round, b.rounds);
        auto measure = [&](Row& row, int port, bool reports, const Servers& servers, const char* what) {
            Figures f = b.wrk(port, reports, servers, what);
            line(what, f);
            complete = complete && f.ok && f.failed == 0;
            row.add(f);
            return f;
        };
        Figures floor =
            measure(floorRow, floorPort, true, floorServers, "floor (constant \"ok\", same server)");
        measure(sqliteRank, sqlite.port(), false, sqliteServers, "SQLite: ranking answers");
        Figures f = measure(sqliteReports, sqlite.port(), true, sqliteServers, "SQLite: report batches");
        complete = complete && allStored(sqliteUrl, f, "SQLite") && sqliteForget(sqlitePath);

        floor = measure(floorRow, floorPort, true, floorServers, "floor (constant \"ok\", same server)");
        measure(pgRank, pgPort, false, pgServers, "PostgreSQL x4: ranking answers");
        f = measure(pgReports, pgPort, true, pgServers, "PostgreSQL x4: report batches");
        if (floor.perSecond > 0) pgShare.push_back(f.perSecond / floor.perSecond);
        complete = complete && allStored(pg.url("bench"), f, "PostgreSQL");
        if (!pg.exec("bench", kForgetRun, error) ||
            !pg.exec("bench", "VACUUM ANALYZE reports, players", error)) {
            std::fprintf(stderr, "PostgreSQL: %s\n", error.c_str());
            complete = false;
        }
    }

    if (complete) {
        std::printf("medians over %d rounds (report batches of %d entries):\n", b.rounds, kEntriesPerBatch);
        auto summary = [](const char* what, const Row& row, const std::string& target) {
            std::printf("  %-40s %8.0f /s  p99 %7.2f ms  %s\n", what, median(row.rates), median(row.p99),
                        target.c_str());
        };
        double share = median(pgShare);
        char half[96];
        std::snprintf(half, sizeof half, "half the floor (%.2f of the floor measured before it)", share);
        summary("floor (constant \"ok\", same server)", floorRow, "");
        summary("SQLite: ranking answers", sqliteRank, verdict(median(sqliteRank.rates) >= 2000, "2,000/s"));
        summary("SQLite: report batches", sqliteReports,
                verdict(median(sqliteReports.rates) >= 5000, "5,000/s"));
        summary("PostgreSQL x4: ranking answers", pgRank, verdict(median(pgRank.rates) >= 2000, "2,000/s"));
        summary("PostgreSQL x4: report batches", pgReports, verdict(share >= 0.5, half));
    }

    for (auto& s : services) s->stop();
    sqlite.stop();
    floorServer.stop();
    floorThread.join();
    std::error_code ec;
    std::filesystem::remove_all(b.dir, ec);
    if (!complete) std::fprintf(stderr, "bench_service: a measurement could not be made\n");
    return complete ? 0 : 1;
}
