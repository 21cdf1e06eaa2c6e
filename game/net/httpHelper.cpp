/*
 * Sends GET requests to the game service and passes each answer to the callbacks given with its
 * request. HttpGet files the callbacks under a fresh tag before it sends; onResponse looks the tag
 * up, takes the item off the list and calls one of the two callbacks. The service address is one
 * value for the process, read each time a URL is built.
 */
#include "game/net/httpHelper.h"

#include <cstring>

#include "engine/net/HttpClient.h"

httpHelper* httpHelper::instance_ = nullptr;

namespace {

std::string& serviceAddress()
{
    static std::string url = "http://127.0.0.1:8088/";
    return url;
}

}  // namespace

httpHelper* httpHelper::getInstance()
{
    if (!instance_) instance_ = new httpHelper();
    return instance_;
}

void httpHelper::setServiceUrl(std::string url)
{
    // An empty address keeps the current one. The closing slash matters because serviceUrl joins
    // address and path with nothing between.
    if (url.empty()) return;
    if (url.back() != '/') url += '/';
    serviceAddress() = std::move(url);
}

const std::string& httpHelper::getServiceUrl() { return serviceAddress(); }

std::string httpHelper::serviceUrl(const std::string& path) { return serviceAddress() + path; }

std::string httpHelper::urlEncode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Read as unsigned, so bytes from 0x80 up still give indexes 0 to 15 into hex. For example "|"
    // is 0x7C and becomes "%7C".
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void httpHelper::HttpGet(const std::string& url, const std::string& data, int timeout, HttpCallback onSuccess,
                         HttpCallback onFailure)
{
    // A GET sends no body; the data is cut at its first zero byte as the
    // callers expect and otherwise unused.
    (void)data;

    kf::Ref<kf::HttpRequest> request = kf::HttpRequest::create();
    request->setUrl(url);
    std::string tag = "Get" + std::to_string(static_cast<int>(tagCounter_));
    tagCounter_ += 1;
    request->setTag(tag);
    items_.pushBack(httpItem::create(tag, std::move(onSuccess), std::move(onFailure)));
    request->setResponseCallback(this, &httpHelper::onResponse);

    kf::HttpClient* client = kf::HttpClient::getInstance();
    client->setTimeoutForConnect(timeout);
    // The whole transfer is bounded by the same time-out, so a service that
    // accepts the connection and never answers fails in time as well.
    client->setTimeoutForRead(timeout);
    client->send(request);
}

void httpHelper::onResponse(kf::HttpClient*, kf::HttpResponse* response)
{
    if (!response) return;
    const std::string& tag = response->getTag();
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->tag != tag) continue;
        // This reference keeps the item alive once it is off the list. It goes before the callback
        // runs, so a callback may start another request.
        kf::Ref<httpItem> item(items_[i]);
        items_.eraseAt(i);
        if (response->isSucceed())
            item->onSuccess(response->getResponseData());
        else
            item->onFailure(response->getErrorBuffer());
        return;
    }
}
