// Load on the game service with wrk over 127.0.0.1, bounded in time: report
// batches and ranking answers per second with 100,000 stored reports, on
// SQLite (one process) and on PostgreSQL (four processes on one port), each
// beside the floor measured in the same run: the same HTTP server answering
// a constant "ok".
//
//   bench_service [--seconds N] [--connections N]
#include <httplib.h>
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
constexpr int kPgProcesses = 4;

struct Figures {
    double perSecond = 0;
    double p99Ms = 0;
    long failed = 0;  // answers other than 2xx, and socket errors
    bool ok = false;
};

// A report request per call, as the game sends them: five battle starts of
// one of 2,000 players per wrk thread, never the same entry twice.
const char* const kReportScript = R"lua(
local threads = 0
function setup(thread)
  threads = threads + 1
  thread:set("tid", threads)
end
function init(args)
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
                    "&uuid=bench&gametype=0&channel=bench")
end
)lua";

const char* const kRankTarget = "/rank.ashx?userid=bench&uuid=bench&gametype=0&channel=bench";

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

struct Bench {
    double seconds = 5;
    int connections = 32;
    std::string dir;
    std::string script;

    // An open connection keeps a request thread of its server: every server
    // gets as many threads as wrk opens connections.
    int serverThreads() const { return std::max(32, connections); }
    std::vector<std::string> threadArgs() const { return {"--threads", std::to_string(serverThreads())}; }

    Figures wrk(int port, bool reports, const char* what)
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
        std::string out;
        int code = kfstest::runCommand(argv, out, seconds + 60);
        Figures f = parseWrk(out);
        if (code != 0 || !f.ok) {
            std::fprintf(stderr, "wrk failed for %s (exit %d):\n%s\n", what, code, out.c_str());
            f.ok = false;
        }
        return f;
    }
};

void line(const char* what, const Figures& f, const std::string& target)
{
    std::printf("%-44s %10.0f /s   p99 %7.2f ms   failed %ld   %s\n", what, f.perSecond, f.p99Ms, f.failed,
                target.c_str());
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
    if (!store->status(st, 1, at, error) || st.reports != kPlayers * kReportsPerPlayer) {
        std::fprintf(stderr, "prefill: %lld reports stored\n", static_cast<long long>(st.reports));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Bench b;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--seconds") b.seconds = std::atof(argv[i + 1]);
        if (a == "--connections") b.connections = std::atoi(argv[i + 1]);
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

    std::printf("keepfire-service under wrk: 4 threads, %d connections, %.0f s a run, %d stored reports\n",
                b.connections, b.seconds, kPlayers * kReportsPerPlayer);

    // The floor: the same server set-up, answering "ok" to everything.
    Figures floor;
    {
        httplib::Server server;
        kfs::ServerOptions options;
        options.port = 0;
        options.threads = b.serverThreads();
        kfs::configureServer(server, options);
        server.Get(".*", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("ok", "text/plain");
        });
        int port = 0;
        bool inUse = false;
        std::string error;
        if (!kfs::bindServer(server, options, port, inUse, error)) {
            std::fprintf(stderr, "floor: %s\n", error.c_str());
            return 1;
        }
        std::thread t([&] { server.listen_after_bind(); });
        floor = b.wrk(port, true, "the floor");
        server.stop();
        t.join();
        line("floor (constant \"ok\", same server)", floor, "");
        complete = complete && floor.ok;
    }

    // SQLite: one process.
    {
        std::string url = "sqlite:" + b.dir + "/bench.db";
        if (prefill(url)) {
            kfstest::ServiceProcess s(KFS_SERVICE_BINARY);
            std::string error;
            std::vector<std::string> args{"--listen", "127.0.0.1:0", "--db", url};
            for (const std::string& a : b.threadArgs()) args.push_back(a);
            if (s.start(args, error)) {
                Figures rank = b.wrk(s.port(), false, "SQLite ranking");
                Figures reports = b.wrk(s.port(), true, "SQLite reports");
                line("SQLite: ranking answers", rank, verdict(rank.perSecond >= 2000, "2,000/s"));
                line("SQLite: report batches (5 entries each)", reports,
                     verdict(reports.perSecond >= 5000, "5,000/s"));
                complete = complete && rank.ok && reports.ok && rank.failed == 0 && reports.failed == 0;
            } else {
                std::fprintf(stderr, "%s\n", error.c_str());
                complete = false;
            }
        } else {
            complete = false;
        }
    }

    // PostgreSQL: four processes sharing one database and one port.
    {
        kfstest::PgCluster pg;
        kfstest::PgCluster::Options o;
        o.durable = true;
        o.maxConnections = 300;
        std::string error;
        if (pg.start(error, o) && pg.createDatabase("bench", error) && prefill(pg.url("bench"))) {
            std::vector<std::unique_ptr<kfstest::ServiceProcess>> services;
            int port = 0;
            for (int i = 0; i < kPgProcesses && complete; ++i) {
                auto s = std::make_unique<kfstest::ServiceProcess>(KFS_SERVICE_BINARY);
                std::vector<std::string> args{"--listen", "127.0.0.1:" + std::to_string(port), "--reuse-port",
                                              "--db", pg.url("bench")};
                for (const std::string& a : b.threadArgs()) args.push_back(a);
                if (!s->start(args, error)) {
                    std::fprintf(stderr, "%s\n", error.c_str());
                    complete = false;
                }
                port = s->port();
                services.push_back(std::move(s));
            }
            if (complete) {
                Figures rank = b.wrk(port, false, "PostgreSQL ranking");
                Figures reports = b.wrk(port, true, "PostgreSQL reports");
                line("PostgreSQL x4: ranking answers", rank, verdict(rank.perSecond >= 2000, "2,000/s"));
                char half[64];
                std::snprintf(half, sizeof half, "half the floor (%.0f/s)", floor.perSecond / 2);
                line("PostgreSQL x4: report batches (5 entries each)", reports,
                     verdict(reports.perSecond >= floor.perSecond / 2, half));
                complete = complete && rank.ok && reports.ok && rank.failed == 0 && reports.failed == 0;
            }
            for (auto& s : services) s->stop();
        } else {
            std::fprintf(stderr, "PostgreSQL: %s\n", error.c_str());
            complete = false;
        }
    }

    std::error_code ec;
    std::filesystem::remove_all(b.dir, ec);
    if (!complete) std::fprintf(stderr, "bench_service: a measurement could not be made\n");
    return complete ? 0 : 1;
}
