#include "engine/net/HttpClient.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/scene/Director.h"

namespace kf {

namespace {

// Object reference counts are not atomic, so the worker never retains or
// releases a request: a Job takes the sender's Ref by move and hands it back
// to the game thread by move inside the posted completion.
struct Job {
    Ref<HttpRequest> request;
    std::string url;
    long connectTimeout = 0;
    long totalTimeout = 0;
    CURL* easy = nullptr;
    std::string body;
    bool overCap = false;
    char error[CURL_ERROR_SIZE] = {};
};

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* job = static_cast<Job*>(user);
    size_t n = size * count;
    if (job->body.size() + n > HttpClient::kMaxBodyBytes) {
        job->overCap = true;
        return 0;  // curl aborts the transfer with a write error
    }
    job->body.append(data, n);
    return n;
}

void curlGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// What a posted completion needs from its client; it outlives a client that
// is destroyed with completions still queued on the game thread.
struct ClientLink {
    std::atomic<HttpClient*> client{nullptr};
    std::atomic<size_t> pending{0};
};

struct HttpClient::Worker {
    std::shared_ptr<ClientLink> link = std::make_shared<ClientLink>();
    std::mutex mutex;
    std::list<std::unique_ptr<Job>> incoming;  // guarded by mutex
    std::list<std::unique_ptr<Job>> running;   // worker thread only
    std::list<std::unique_ptr<Job>> dropped;   // freed on the game thread after join
    std::atomic<bool> stop{false};
    std::atomic<bool> shutDown{false};
    std::atomic<int> connectTimeout{30};
    std::atomic<int> readTimeout{60};
    CURLM* multi = nullptr;  // created with the thread, used by it and by wakeups
    std::thread thread;

    void start()
    {
        curlGlobalInit();
        multi = curl_multi_init();
        // Transfers beyond this wait inside curl for a free connection.
        curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(kMaxConnections));
        thread = std::thread([this] { run(); });
    }

    void run()
    {
        while (!stop.load()) {
            {
                std::lock_guard lock(mutex);
                while (!incoming.empty()) {
                    running.push_back(std::move(incoming.front()));
                    incoming.pop_front();
                    begin(*running.back());
                }
            }
            int active = 0;
            curl_multi_perform(multi, &active);
            finishDone();
            if (stop.load()) break;
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
        // Aborted: detach every transfer; the jobs (and the Refs they hold)
        // are freed on the thread that called shutdown.
        for (auto& job : running) {
            curl_multi_remove_handle(multi, job->easy);
            curl_easy_cleanup(job->easy);
            job->easy = nullptr;
        }
        std::lock_guard lock(mutex);
        dropped.splice(dropped.end(), running);
        dropped.splice(dropped.end(), incoming);
    }

    void begin(Job& job)
    {
        job.easy = curl_easy_init();
        CURL* e = job.easy;
        curl_easy_setopt(e, CURLOPT_URL, job.url.c_str());
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, job.connectTimeout);
        curl_easy_setopt(e, CURLOPT_TIMEOUT, job.totalTimeout);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &job);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, job.error);
        curl_easy_setopt(e, CURLOPT_PRIVATE, &job);
        if (std::getenv("KF_HTTP_VERBOSE")) curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);  // transfer trace on stderr
        curl_multi_add_handle(multi, e);
    }

    void finishDone()
    {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Job* job = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &job);
            if (!job) continue;
            CURLcode code = msg->data.result;
            long status = 0;
            curl_easy_getinfo(job->easy, CURLINFO_RESPONSE_CODE, &status);
            curl_multi_remove_handle(multi, job->easy);
            curl_easy_cleanup(job->easy);
            job->easy = nullptr;
            deliver(*job, code, status);
            for (auto it = running.begin(); it != running.end(); ++it)
                if (it->get() == job) {
                    running.erase(it);
                    break;
                }
        }
    }

    // Hands the outcome to the game thread. Everything the closure holds is
    // moved out of the job; nothing object-counted is copied here.
    void deliver(Job& job, CURLcode code, long status)
    {
        // Counts as pending until the game thread has run (or dropped) it.
        struct Outcome {
            std::shared_ptr<ClientLink> link;
            Ref<HttpRequest> request;
            bool ok = false;
            long status = 0;
            std::string body;
            std::string error;
            ~Outcome() { link->pending.fetch_sub(1); }
        };
        auto out = std::make_shared<Outcome>();
        out->link = link;
        out->request = std::move(job.request);
        out->ok = code == CURLE_OK;
        out->status = status;
        if (job.overCap) {
            out->ok = false;
            out->error = "response body exceeds " + std::to_string(kMaxBodyBytes) + " bytes";
        } else if (!out->ok) {
            out->error = job.error[0] ? job.error : curl_easy_strerror(code);
        }
        if (out->ok) out->body = std::move(job.body);
        // Moved in: from here on only the game thread holds the outcome.
        Director::getInstance()->post([out = std::move(out)] {
            HttpClient* client = out->link->client.load();
            if (!client) return;  // the client is gone: its requests go with it
            Ref<HttpResponse> response = adoptRef(new HttpResponse(std::move(out->request)));
            response->setSucceed(out->ok);
            response->setResponseCode(out->status);
            response->setResponseData(std::move(out->body));
            response->setErrorBuffer(std::move(out->error));
            response->getHttpRequest()->getCallback()(client, response.get());
        });
    }
};

HttpClient::HttpClient() : worker_(new Worker())
{
    worker_->link->client = this;
}

HttpClient::~HttpClient()
{
    shutdown();
    worker_->link->client = nullptr;
    delete worker_;
}

HttpClient* HttpClient::getInstance()
{
    // Never destroyed; the worker is stopped at exit.
    static HttpClient* instance = [] {
        auto* c = new HttpClient();
        std::atexit([] { HttpClient::getInstance()->shutdown(); });
        return c;
    }();
    return instance;
}

void HttpClient::send(Ref<HttpRequest> request)
{
    if (!request) return;
    if (worker_->shutDown.load()) {
        kf::log("http client is shut down, request %s dropped", request->getUrl().c_str());
        return;
    }
    auto job = std::make_unique<Job>();
    job->url = request->getUrl();
    job->connectTimeout = worker_->connectTimeout.load();
    job->totalTimeout = worker_->readTimeout.load();
    job->request = std::move(request);
    worker_->link->pending.fetch_add(1);
    {
        std::lock_guard lock(worker_->mutex);
        worker_->incoming.push_back(std::move(job));
        if (!worker_->thread.joinable()) worker_->start();
    }
    curl_multi_wakeup(worker_->multi);
}

void HttpClient::setTimeoutForConnect(int seconds) { worker_->connectTimeout = seconds < 0 ? 0 : seconds; }
int HttpClient::getTimeoutForConnect() const { return worker_->connectTimeout.load(); }
void HttpClient::setTimeoutForRead(int seconds) { worker_->readTimeout = seconds < 0 ? 0 : seconds; }
int HttpClient::getTimeoutForRead() const { return worker_->readTimeout.load(); }
size_t HttpClient::getPendingCount() const { return worker_->link->pending.load(); }
bool HttpClient::isShutDown() const { return worker_->shutDown.load(); }

void HttpClient::shutdown()
{
    if (worker_->shutDown.exchange(true)) return;
    worker_->stop = true;
    if (worker_->thread.joinable()) {
        curl_multi_wakeup(worker_->multi);
        worker_->thread.join();
        curl_multi_cleanup(worker_->multi);
        worker_->multi = nullptr;
    }
    std::list<std::unique_ptr<Job>> dropped;
    {
        std::lock_guard lock(worker_->mutex);
        dropped.splice(dropped.end(), worker_->dropped);
        dropped.splice(dropped.end(), worker_->incoming);
    }
    worker_->link->pending.fetch_sub(dropped.size());
}

}  // namespace kf
