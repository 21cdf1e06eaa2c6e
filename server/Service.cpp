/*
 * Serves the game's requests over HTTP and connects them to the store. The constructor configures
 * the server and registers the handlers; bind must succeed before run, and stop ends run from
 * another thread. Reports pass through the ReportWriter, while the ranking, status and health
 * handlers ask the store directly. Handlers run on several request threads and keep their working
 * data in local variables.
 */
#include "server/Service.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

namespace kfs {

namespace {

// Longest time a request thread waits for its batch to be stored, queueing included.
constexpr auto kStoreWait = std::chrono::seconds(10);
constexpr int kStatusDays = 14;

const char* const kText = "text/plain; charset=utf-8";

int64_t nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The identity of a request, from its raw query (which must fit the bound).
bool readRequest(const httplib::Request& req, QueryParams& params, Identity& id, std::string& error)
{
    // Works on the raw target instead of the parameters the library has parsed, so that
    // decodeQuery's strict rules apply, such as refusing duplicate keys.
    size_t q = req.target.find('?');
    std::string_view raw =
        q == std::string::npos ? std::string_view() : std::string_view(req.target).substr(q + 1);
    // A fragment is never part of the query.
    raw = raw.substr(0, raw.find('#'));
    // The identity is read only when the query decoded, so error holds the first failure.
    return decodeQuery(raw, params, error) && readIdentity(params, id, error);
}

void refuse(httplib::Response& res, int status, const std::string& why)
{
    res.status = status;
    res.set_content("refused: " + why + "\n", kText);
}

}  // namespace

void logLine(const std::string& text)
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // The reentrant form is needed because several request threads may log at once.
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    // The line goes out in a single call, so that lines from different threads do not mix.
    std::fprintf(stderr, "%s keepfire-service: %s\n", stamp, text.c_str());
}

void configureServer(httplib::Server& server, const ServerOptions& options)
{
    size_t threads = static_cast<size_t>(options.threads > 0 ? options.threads : 1);
    // The library calls this later, when it starts listening, and then owns the pool. The count is
    // therefore captured by value.
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // An idle kept-alive connection holds a request thread: keep it short.
    server.set_keep_alive_max_count(1000);
    server.set_keep_alive_timeout(2);
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    // GET requests carry no body: anything above a little is refused
    // before it is read. (The request line is bounded by the library, 8 KiB.)
    server.set_payload_max_length(1024);
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // A handler that already wrote a body, as refuse does, keeps it; only bare errors get a
        // text here.
        if (!res.body.empty()) return;
        const char* text = res.status == 404   ? "not found\n"
                           : res.status == 414 ? "request too long\n"
                           : res.status == 413 ? "request too large\n"
                                               : "bad request\n";
        res.set_content(text, kText);
    });
}

bool bindServer(httplib::Server& server, const ServerOptions& options, int& port, bool& inUse,
                std::string& error)
{
    // The listening socket, as the library makes it.
    auto listening = std::make_shared<socket_t>(INVALID_SOCKET);
    // Copied because the library keeps the callback after this function has returned. The shared
    // pointer above serves the same end.
    bool reusePort = options.reusePort;
    // The library calls this between creating the socket and binding it, which is when the address
    // options must be set.
    server.set_socket_options([listening, reusePort](socket_t sock) {
        int one = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (reusePort) setsockopt(sock, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        *listening = sock;
    });
    inUse = false;
    // Cleared so that an old error is not taken for the reason of a failed bind below.
    errno = 0;
    bool bound = false;
    // With port 0 the system picks a free port and the library returns its number, or a negative
    // value on failure.
    if (options.port == 0) {
        port = server.bind_to_any_port(options.host);
        bound = port > 0;
    } else if (server.bind_to_port(options.host, options.port)) {
        port = options.port;
        bound = true;
    }
    if (bound) {
        // The library listens with a backlog of 5: a burst of new clients
        // would wait for SYN retries of a second and more. Listening again
        // sets a proper backlog.
        if (*listening != INVALID_SOCKET) ::listen(*listening, SOMAXCONN);
        return true;
    }
    inUse = errno == EADDRINUSE;
    error = "cannot listen on " + options.host + ":" + std::to_string(options.port) +
            (inUse   ? ": the address is in use"
             : errno ? std::string(": ") + std::strerror(errno)
                     : "");
    return false;
}

// The handlers capture this, so the object must stay in place while the server runs. The store is
// held by reference and must outlive the service, whose writers use it until they are joined.
Service::Service(Store& store, ServerOptions options)
    : store_(store),
      options_(std::move(options)),
      server_(std::make_unique<httplib::Server>()),
      writer_(store)
{
    configureServer(*server_, options_);
    // The library treats the path as a regular expression, so the dot is escaped to match only a
    // dot.
    server_->Get(R"(/info\.ashx)",
                 [this](const httplib::Request& q, httplib::Response& r) { onReport(q, r); });
    server_->Get(R"(/rank\.ashx)", [this](const httplib::Request& q, httplib::Response& r) { onRank(q, r); });
    server_->Get("/", [this](const httplib::Request& q, httplib::Response& r) { onStatus(q, r); });
    server_->Get("/healthz", [this](const httplib::Request& q, httplib::Response& r) { onHealth(q, r); });
}

Service::~Service()
{
    // Does not wait for run() to return: a caller that runs it on another thread must join that
    // thread before destroying the service.
    stop();
}

bool Service::bind(std::string& error)
{
    return bindServer(*server_, options_, port_, inUse_, error);
}

void Service::run()
{
    // The order matters: run sets running_ and then reads stopRequested_, while stop sets
    // stopRequested_ and then reads running_. At least one of them sees the other, so a stop
    // cannot get lost. stopRequested_ is never cleared, so a later run returns at once.
    running_ = true;
    if (!stopRequested_) server_->listen_after_bind();
    running_ = false;
}

void Service::stop()
{
    stopRequested_ = true;
    // run() may be between its check and the server's start: wait for one
    // or the other.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The loop ends early when run() has finished or never began. The time limit keeps stop from
    // hanging if the server does not come up.
    while (running_ && std::chrono::steady_clock::now() < end) {
        if (server_->is_running()) {
            server_->stop();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Service::onReport(const httplib::Request& req, httplib::Response& res)
{
    QueryParams params;
    Submission sub;
    std::string error;
    if (!readRequest(req, params, sub.identity, error)) {
        logLine("refused a batch: " + error);
        return refuse(res, 400, error);
    }
    auto batch = params.find("i");
    if (batch == params.end()) return refuse(res, 400, "missing i");
    if (!parseBatch(batch->second, sub.reports, error)) {
        // Both values come from the client, so printable keeps control characters and line breaks
        // out of the log.
        logLine("refused a batch from userid '" + printable(sub.identity.userid) + "': " + error + ": '" +
                printable(batch->second, 200) + "'");
        return refuse(res, 400, error);
    }
    // The submission is moved away here, so nothing below may use sub. A time-out also ends in 503
    // although the batch may still get stored; the client can simply send it again.
    if (!writer_.submit(std::move(sub), kStoreWait, error)) {
        logLine("cannot store a batch: " + error);
        res.status = 503;
        res.set_content("store unavailable\n", kText);
        return;
    }
    // Sent only after the batch is stored, so the client may take it as a receipt.
    res.set_content("ok", kText);
}

void Service::onRank(const httplib::Request& req, httplib::Response& res)
{
    QueryParams params;
    Identity id;
    std::string error;
    // The identity must be valid, but it does not influence the result: the ranking is read
    // without it.
    if (!readRequest(req, params, id, error)) return refuse(res, 400, error);
    Ranking ranking;
    if (!store_.ranking(ranking, error)) {
        logLine("cannot read the ranking: " + error);
        // The client gets a fixed text; the store's own message goes only to the log.
        res.status = 503;
        res.set_content("store unavailable\n", kText);
        return;
    }
    res.set_content(formatRanking(ranking), kText);
}

void Service::onStatus(const httplib::Request&, httplib::Response& res)
{
    Status status;
    std::string error;
    // Covers kStatusDays days, with the current time passed in as microseconds since the epoch.
    if (!store_.status(status, kStatusDays, nowMicros(), error)) {
        logLine("cannot read the status: " + error);
        res.status = 503;
        res.set_content("store unavailable\n", kText);
        return;
    }
    res.set_content(statusPage(status, store_.describe()), "text/html; charset=utf-8");
}

void Service::onHealth(const httplib::Request&, httplib::Response& res)
{
    std::string error;
    // Asks the store on each call instead of reporting a remembered state. The reason for a
    // failure is neither sent nor logged.
    if (store_.ping(error)) {
        res.set_content("ok\n", kText);
        return;
    }
    res.status = 503;
    res.set_content("store unavailable\n", kText);
}

}  // namespace kfs
