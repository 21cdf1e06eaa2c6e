#pragma once
// Asynchronous HTTP GET through libcurl.
//
// Threads: send() is called on the game thread. One worker thread runs every
// transfer (up to kMaxConnections at once, through a curl multi handle; the
// rest wait in order, their time-outs already running). When a transfer
// ends, its response is handed to the game thread with Director::post and the
// request's callback runs there during the next frame step. Each sent request
// gets exactly one completion, unless the client is shut down first (below).
// A callback whose target is gone by then does nothing.
//
// Time-outs: client-wide settings, read when a request is sent (so a setting
// changed before send() applies to that request and later ones):
//  - setTimeoutForConnect(s): the connect phase (CURLOPT_CONNECTTIMEOUT);
//  - setTimeoutForRead(s): the whole transfer, connect included
//    (CURLOPT_TIMEOUT), so a server that accepts but answers too slowly
//    also fails. Default 60 s (connect: 30 s). 0 means no limit.
//
// Body cap: a response body larger than kMaxBodyBytes (1 MiB) fails the
// transfer with the error text "response body exceeds 1048576 bytes".
//
// Shutdown: shutdown() (also run at process exit) aborts the transfers in
// flight, drops the requests not yet started and joins the worker. Requests
// cancelled this way get no completion; completions already posted to the
// game thread still run. send() after shutdown() starts nothing and
// delivers nothing (the request is logged and dropped).
#include <cstddef>
#include <string>

#include "engine/core/Callback.h"
#include "engine/core/Object.h"

namespace kf {

class HttpClient;
class HttpResponse;

class HttpRequest : public Object {
public:
    static Ref<HttpRequest> create() { return adoptRef(new HttpRequest()); }

    void setUrl(std::string url) { url_ = std::move(url); }
    const std::string& getUrl() const { return url_; }
    // Free text that comes back in the response (the game numbers its
    // requests with it).
    void setTag(std::string tag) { tag_ = std::move(tag); }
    const std::string& getTag() const { return tag_; }
    // Target + member function, called on the game thread.
    void setResponseCallback(Callback<HttpClient*, HttpResponse*> cb) { callback_ = std::move(cb); }
    template <class T, class M>
    void setResponseCallback(T* target, void (M::*fn)(HttpClient*, HttpResponse*))
    {
        callback_ = Callback<HttpClient*, HttpResponse*>(target, fn);
    }
    const Callback<HttpClient*, HttpResponse*>& getCallback() const { return callback_; }

private:
    HttpRequest() = default;
    std::string url_;
    std::string tag_;
    Callback<HttpClient*, HttpResponse*> callback_;
};

class HttpResponse : public Object {
public:
    explicit HttpResponse(Ref<HttpRequest> request) : request_(std::move(request)) {}

    HttpRequest* getHttpRequest() const { return request_.get(); }
    const std::string& getTag() const { return request_->getTag(); }
    // True when the transfer completed (whatever the HTTP status).
    bool isSucceed() const { return succeeded_; }
    // The HTTP status; 0 when no response arrived.
    long getResponseCode() const { return status_; }
    const std::string& getResponseData() const { return body_; }
    // curl's error text (or the client's own, e.g. the body cap); empty on
    // success.
    const std::string& getErrorBuffer() const { return error_; }

    void setSucceed(bool s) { succeeded_ = s; }
    void setResponseCode(long c) { status_ = c; }
    void setResponseData(std::string b) { body_ = std::move(b); }
    void setErrorBuffer(std::string e) { error_ = std::move(e); }

private:
    Ref<HttpRequest> request_;
    bool succeeded_ = false;
    long status_ = 0;
    std::string body_;
    std::string error_;
};

class HttpClient {
public:
    static constexpr size_t kMaxBodyBytes = 1u << 20;
    static constexpr int kMaxConnections = 4;

    static HttpClient* getInstance();

    // Queues a GET of request->getUrl(); the worker starts it at once.
    void send(Ref<HttpRequest> request);
    void setTimeoutForConnect(int seconds);
    int getTimeoutForConnect() const;
    void setTimeoutForRead(int seconds);
    int getTimeoutForRead() const;
    // Requests sent and not yet completed (on the worker side).
    size_t getPendingCount() const;

    // Aborts what is in flight and stops the worker; idempotent. Never
    // blocks for longer than curl takes to notice the abort.
    void shutdown();
    bool isShutDown() const;

    // The shared client is getInstance(); a separate client (tests) stops
    // its worker when destroyed.
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

private:
    struct Worker;
    Worker* worker_;
};

}  // namespace kf
