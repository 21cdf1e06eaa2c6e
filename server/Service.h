#pragma once
// The game service over HTTP:
//   GET /info.ashx?i=BATCH&userid=..&uuid=..&gametype=..&channel=..  stores a report batch, answers "ok"
//   GET /rank.ashx?userid=..&uuid=..&gametype=..&channel=..          the ranking
//   GET /         a status page for the operator
//   GET /healthz  200 while the store answers
// Anything else is 404. A request is checked whole before anything of it
// reaches the store.
#include <atomic>
#include <memory>
#include <string>

#include "server/ReportWriter.h"
#include "server/Store.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace kfs {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8088;         // 0: any free port
    int threads = 32;        // request threads (an open connection keeps one busy)
    bool reusePort = false;  // several processes may listen on the same port
};

// The HTTP settings of every server of ours (the service, and the constant
// "ok" server the benchmark measures it against): request threads,
// keep-alive, limits and error bodies.
void configureServer(httplib::Server& server, const ServerOptions& options);

// Binds to options' address with our socket options (SO_REUSEPORT when
// asked, no Nagle delay, a full listen backlog); the port actually bound in
// `port`. On failure error says why and inUse tells whether the address was
// taken.
bool bindServer(httplib::Server& server, const ServerOptions& options, int& port, bool& inUse,
                std::string& error);

// The ranking's body: the top rows "rank,userid,nickname,hero,stage", then
// the reference rows "rank,,,0,stage", joined by "|". A player without a
// nickname shows the start of the user id.
std::string formatRanking(const Ranking& ranking);
std::string shownName(const RankRow& row);

// The operator's status page (plain HTML and CSS).
std::string statusPage(const Status& status, const std::string& storeName);

// Writes a time-stamped line to standard error.
void logLine(const std::string& text);

class Service {
public:
    Service(Store& store, ServerOptions options);
    ~Service();

    bool bind(std::string& error);
    bool addressInUse() const { return inUse_; }
    int port() const { return port_; }

    // Serves until stop(); call after bind().
    void run();
    // Ends run() (from any thread, also before run() began).
    void stop();

private:
    void onReport(const httplib::Request& req, httplib::Response& res);
    void onRank(const httplib::Request& req, httplib::Response& res);
    void onStatus(const httplib::Request& req, httplib::Response& res);
    void onHealth(const httplib::Request& req, httplib::Response& res);

    Store& store_;
    ServerOptions options_;
    std::unique_ptr<httplib::Server> server_;
    ReportWriter writer_;
    int port_ = 0;
    bool inUse_ = false;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
};

}  // namespace kfs
