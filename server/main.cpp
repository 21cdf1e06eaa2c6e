// keepfire-service: the game service (report batches and the ranking) and
// its operator commands.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/Service.h"
#include "server/Store.h"

namespace {

// Rejected arguments give 2, and serve() gives 3 when its address is taken, so a calling script
// can tell these from other failures.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitAddressInUse = 3;

const char* const kUsage =
    "usage: keepfire-service [--listen HOST:PORT] [--db URL] [--seed FILE] [--threads N] [--reuse-port]\n"
    "       keepfire-service nickname USERID NAME [--db URL]\n"
    "       keepfire-service reports USERID [--db URL]\n"
    "\n"
    "  --listen HOST:PORT  where to answer (default 127.0.0.1:8088; port 0: any free port)\n"
    "  --db URL            sqlite:FILE or postgresql://USER@HOST:PORT/DBNAME\n"
    "                      (default: sqlite: in $XDG_DATA_HOME/keepfire-service/, or\n"
    "                      ~/.local/share/keepfire-service/, file keepfire.db)\n"
    "  --seed FILE         players for a demo ranking, one a line: userid,nickname,hero,stage\n"
    "  --threads N         request threads (default 32)\n"
    "  --reuse-port        let several service processes listen on the same port\n"
    "\n"
    "  nickname USERID NAME  the name the ranking shows for a player\n"
    "  reports USERID        the report entries stored for a player, oldest first\n";

// Empty words means run the service; an empty db means the default file. Only serve() uses seed.
struct Options {
    kfs::ServerOptions server;
    std::string db;
    std::string seed;
    std::vector<std::string> words;  // a command and its arguments
};

// Returns the exit code, so that a caller can print and leave in one statement.
int usage(const std::string& message)
{
    std::fprintf(stderr, "keepfire-service: %s\n%s", message.c_str(), kUsage);
    return kExitUsage;
}

bool parseListen(const std::string& text, kfs::ServerOptions& out)
{
    // Splits at the last colon, because an IPv6 host contains colons itself; the brackets round
    // such a host are removed below. Nothing is written to out until both parts are accepted.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    int port = 0;
    if (!kfs::parseInt(text.substr(colon + 1), 5, port) || port > 65535) return false;
    out.host = host;
    out.port = port;
    return true;
}

// sqlite: in the user's data directory, which is made when missing.
std::string defaultDb(std::string& error)
{
    std::string base;
    // A variable that is set but empty counts as missing, or the path would start at the root
    // directory.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        base = x;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.local/share";
    else {
        error = "no HOME or XDG_DATA_HOME: give the database with --db";
        return "";
    }
    std::string dir = base + "/keepfire-service";
    std::error_code ec;
    // With an error_code this reports failure without throwing, and a directory that already
    // exists is no error.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = "cannot make " + dir + ": " + ec.message();
        return "";
    }
    return "sqlite:" + dir + "/keepfire.db";
}

// Prints the reason itself, so callers only need to return an exit code on null. The URL is empty
// only when defaultDb() failed, because the option parser refuses an empty --db.
std::unique_ptr<kfs::Store> openDb(const Options& o)
{
    std::string error;
    std::string url = o.db.empty() ? defaultDb(error) : o.db;
    if (url.empty()) {
        std::fprintf(stderr, "keepfire-service: %s\n", error.c_str());
        return nullptr;
    }
    // The lower bound of 1 keeps a zero or negative count from becoming no callers or a huge
    // size_t.
    std::unique_ptr<kfs::Store> store =
        kfs::openStore(url, error, static_cast<size_t>(std::max(o.server.threads, 1)));
    if (!store) std::fprintf(stderr, "keepfire-service: %s\n", error.c_str());
    return store;
}

// The wall clock, not a steady one, since the store keeps these times across restarts and derives
// calendar days from them.
int64_t nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The file is parsed completely before the store is touched, so a bad line leaves the database
// unchanged.
int seed(kfs::Store& store, const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "keepfire-service: cannot read the seed file %s\n", file.c_str());
        return kExitFailure;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<kfs::SeedPlayer> players;
    std::string error;
    if (!kfs::parseSeed(text.str(), players, error) || !store.seed(players, nowMicros(), error)) {
        std::fprintf(stderr, "keepfire-service: seed file %s: %s\n", file.c_str(), error.c_str());
        return kExitFailure;
    }
    kfs::logLine("seeded " + std::to_string(players.size()) + " players from " + file);
    return 0;
}

int serve(const Options& o)
{
    // Signals are taken by the main thread alone (sigwait below); every
    // thread started from here on inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // Must come before the store and the service are made, as either may start threads. A thread
    // without this mask could take the signal, and its default action would end the process
    // without the orderly stop below.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A client that hangs up before its answer must not end the service.
    signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<kfs::Store> store = openDb(o);
    if (!store) return kExitFailure;
    // Seeding comes before the bind, so the first answer already includes these players. They stay
    // stored even if the bind then fails.
    if (!o.seed.empty())
        if (int rc = seed(*store, o.seed)) return rc;

    // Declared after the store it refers to, so it is destroyed first.
    kfs::Service service(*store, o.server);
    std::string error;
    if (!service.bind(error)) {
        std::fprintf(stderr, "keepfire-service: %s\n", error.c_str());
        return service.addressInUse() ? kExitAddressInUse : kExitFailure;
    }
    // Printed only once the bind has succeeded, and with the port from the service, because a
    // requested port 0 does not tell which one was given.
    std::printf("keepfire-service: listening on http://%s:%d/ (%s)\n", o.server.host.c_str(), service.port(),
                store->describe().c_str());
    // When stdout is a pipe or a file it is buffered, and the line would otherwise not appear
    // while the service runs.
    std::fflush(stdout);

    std::thread server([&] {
        service.run();
        // Stopped by itself: wake the main thread.
        kill(getpid(), SIGTERM);
    });
    int sig = 0;
    // Sleeps until a stop signal arrives, from outside or from the server thread. After an
    // ordinary stop that thread sends SIGTERM as well; it is blocked everywhere, so it just stays
    // pending and the exit code is still 0.
    sigwait(&stopSignals, &sig);
    kfs::logLine(std::string("stopping (") + strsignal(sig) + ")");
    // stop() makes run() return and join() waits for it. Without the join, the thread object's
    // destructor would terminate the process.
    service.stop();
    server.join();
    return 0;
}

// The arguments are checked before the database is opened, so a mistyped command does not create a
// file.
int nickname(const Options& o)
{
    if (o.words.size() != 3) return usage("nickname takes USERID and NAME");
    const std::string& userid = o.words[1];
    const std::string& name = o.words[2];
    if (!kfs::isUserId(userid)) return usage("bad user id (1 to 64 bytes, no control characters, no , | ;)");
    if (!kfs::isNickname(name))
        return usage("bad nickname (1 to 48 bytes of UTF-8, no control characters, no , | ;)");
    std::unique_ptr<kfs::Store> store = openDb(o);
    if (!store) return kExitFailure;
    std::string error;
    if (!store->setNickname(userid, name, error)) {
        std::fprintf(stderr, "keepfire-service: cannot set the nickname: %s\n", error.c_str());
        return kExitFailure;
    }
    std::printf("%s is now shown as %s\n", userid.c_str(), name.c_str());
    return 0;
}

// An id with nothing stored prints nothing and still exits with 0.
int reports(const Options& o)
{
    if (o.words.size() != 2) return usage("reports takes USERID");
    std::unique_ptr<kfs::Store> store = openDb(o);
    if (!store) return kExitFailure;
    std::vector<std::string> entries;
    std::string error;
    if (!store->reportsOf(o.words[1], entries, error)) {
        std::fprintf(stderr, "keepfire-service: cannot read the reports: %s\n", error.c_str());
        return kExitFailure;
    }
    for (const std::string& e : entries) std::printf("%s\n", e.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves i on, so the loop does not read the value as an argument of its own. It takes
        // whatever follows, even a word starting with dashes, and gives null at the end of the
        // line.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--help" || a == "-h") {
            std::printf("%s", kUsage);
            return 0;
        } else if (a == "--listen") {
            const char* v = value();
            if (!v || !parseListen(v, o.server)) return usage("--listen needs HOST:PORT");
        } else if (a == "--db") {
            const char* v = value();
            if (!v || !*v) return usage("--db needs a URL");
            o.db = v;
        } else if (a == "--seed") {
            const char* v = value();
            if (!v || !*v) return usage("--seed needs a file");
            o.seed = v;
        } else if (a == "--threads") {
            const char* v = value();
            if (!v || !kfs::parseInt(v, 4, o.server.threads) || o.server.threads < 1)
                return usage("--threads needs a number from 1 to 9999");
        } else if (a == "--reuse-port") {
            o.server.reusePort = true;
        } else if (a.rfind("--", 0) == 0) {
            // Tested after the known options. Only a double dash is caught here; a word like -x is
            // collected below and ends as an unknown command.
            return usage("unknown option " + a);
        } else {
            // Options may stand before, between or after these: "nickname u1 Bob --db URL" leaves
            // the three words nickname, u1 and Bob.
            o.words.push_back(a);
        }
    }
    if (o.words.empty()) return serve(o);
    if (o.words[0] == "nickname") return nickname(o);
    if (o.words[0] == "reports") return reports(o);
    return usage("unknown command " + o.words[0]);
}
