#pragma once
// Plain HTTP GET to the game service. Each request is tagged "Get<n>" and
// remembered as an httpItem until its answer comes back on the game thread;
// then the item's success callback gets the body (any transfer that completed
// counts, whatever its status) or its failure callback the client's error
// text, and the item is dropped.
#include <string>

#include "engine/core/Object.h"
#include "game/net/httpItem.h"

namespace kf {
class HttpClient;
class HttpResponse;
}  // namespace kf

class httpHelper : public kf::Object {
public:
    static httpHelper* getInstance();

    // timeout: connect time-out in seconds (a client-wide setting, applied
    // before every send). data is the request data up to its first zero byte;
    // a GET carries none, so it is kept only for the callers' sake.
    void HttpGet(const std::string& url, const std::string& data, int timeout, HttpCallback onSuccess,
                 HttpCallback onFailure);

    // The game service's address, ending with "/" (default
    // "http://127.0.0.1:8088/"). serviceUrl("info.ashx?i=") is the address
    // followed by the path.
    static void setServiceUrl(std::string url);
    static const std::string& getServiceUrl();
    static std::string serviceUrl(const std::string& path);

    // Percent-encodes every byte except the unreserved ones (A-Z a-z 0-9 - _ . ~).
    static std::string urlEncode(const std::string& text);

    size_t pendingItemCount() const { return items_.size(); }

private:
    httpHelper() = default;
    void onResponse(kf::HttpClient* client, kf::HttpResponse* response);

    kf::RefVector<httpItem> items_;
    float tagCounter_ = 0;
    static httpHelper* instance_;
};
