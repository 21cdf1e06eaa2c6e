// The report queue of the game state: queries wait in pendingQueries (and in
// the store "query.qel") until the game service has answered "ok" to the
// batch that carried them.
#include <algorithm>
#include <functional>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/scene/Director.h"
#include "game/net/httpHelper.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"

namespace {

constexpr size_t kBatchMinEntries = 5;
constexpr size_t kBatchTextLength = 100;
constexpr double kFirstRetryDelay = 5;
constexpr double kLongestRetryDelay = 300;

std::function<double()>& questClock()
{
    static std::function<double()> clock;
    return clock;
}

double questNow()
{
    if (questClock()) return questClock()();
    return kf::Director::getInstance()->getTotalTime();
}

}  // namespace

void Data::setQuestClock(std::function<double()> clock) { questClock() = std::move(clock); }

void Data::rearmQuest() { questArmed_ = queriesInFlight == 0 && pendingQueries.size() >= kBatchMinEntries; }

void Data::HttpGet(const std::string& url, const std::string& data, int timeout, HttpCallback onSuccess,
                   HttpCallback onFailure)
{
    // The identity comes from the platform side: encoded, so that no value
    // can add or change a query key.
    size_t q = url.find('?');
    std::string full = url + (q != std::string::npos && q > 0 ? "&userid=" : "?userid=");
    full += httpHelper::urlEncode(getUserUserId());
    full += "&uuid=" + httpHelper::urlEncode(getUserUUID_basic());
    full += "&gametype=" + httpHelper::urlEncode(getUserGameType_basic());
    full += "&channel=" + httpHelper::urlEncode(getUserGameChannel_basic());
    httpHelper::getInstance()->HttpGet(full, data, timeout, std::move(onSuccess), std::move(onFailure));
}

namespace {

// A platform value inside a query: the store cuts at ";", a batch at "|" and
// a query at ","; such a character from outside becomes "_" so the value
// stays one field of one query.
std::string queryField(std::string value)
{
    for (char& c : value)
        if (c == ';' || c == '|' || c == ',') c = '_';
    return value;
}

}  // namespace

void Data::AddHttpQuery_save(const std::string& query)
{
    std::string text = query;
    std::string time = kf::WallClock::format("%Y%m%d%H%M%S");
    if (query == "1")
        text += "," + queryField(getUserGameType_basic()) + "," + queryField(getUserVercode_basic()) + "," +
                queryField(getUserGameChannel_basic());
    text += "," + time;
    pendingQueries.push_back(text);
    httplist2f();
    rearmQuest();
}

void Data::DoHttpQuest()
{
    if (queriesInFlight > 0) return;
    collectPlatformValues();
    // After a failed batch the service gets a rest before the next one;
    // checked first, so a call during the rest costs a clock read only.
    if (retryDelay_ > 0 && questNow() < retryAt_) return;
    if (!pendingQueries.empty())
        pendingQueries.erase(std::remove(pendingQueries.begin(), pendingQueries.end(), std::string()),
                             pendingQueries.end());
    if (pendingQueries.size() < kBatchMinEntries) {
        rearmQuest();
        return;
    }

    std::string batch = pendingQueries[0];
    size_t count = 1;
    while (batch.size() < kBatchTextLength && count < pendingQueries.size()) batch += "|" + pendingQueries[count++];
    if (batch.empty()) return;
    queriesInFlight = static_cast<int>(count);
    rearmQuest();
    HttpGet(httpHelper::serviceUrl("info.ashx?i=") + httpHelper::urlEncode(batch), "", 5, this,
            &Data::onHttpRequestCompleted, &Data::onHttpRequestError);
}

void Data::httplist2f() { iniHelper::getInstance()->writeDataToFile("query.qel", iniHelper::vector2string(pendingQueries, ";")); }

void Data::setHttpQuery_save(const std::vector<std::string>& list)
{
    pendingQueries = list;
    rearmQuest();
}

namespace {

// Next wait after a failed batch: 5 s, doubling while failures go on, at most 5 min.
double nextRetryDelay(double current)
{
    return current <= 0 ? kFirstRetryDelay : std::min(current * 2, kLongestRetryDelay);
}

}  // namespace

void Data::onHttpRequestCompleted(const std::string& text)
{
    if (text == "ok") {
        size_t sent = std::min(pendingQueries.size(), static_cast<size_t>(std::max(queriesInFlight, 0)));
        pendingQueries.erase(pendingQueries.begin(), pendingQueries.begin() + static_cast<std::ptrdiff_t>(sent));
        retryDelay_ = 0;
    } else {
        // Not an "ok": the entries stay at the head and go again, after a rest.
        retryDelay_ = nextRetryDelay(retryDelay_);
        retryAt_ = questNow() + retryDelay_;
    }
    queriesInFlight = 0;
    httplist2f();
    rearmQuest();
}

void Data::onHttpRequestError(const std::string&)
{
    kf::log("http error return recived then try to send next one");
    if (!pendingQueries.empty()) std::rotate(pendingQueries.begin(), pendingQueries.begin() + 1, pendingQueries.end());
    queriesInFlight = 0;
    retryDelay_ = nextRetryDelay(retryDelay_);
    retryAt_ = questNow() + retryDelay_;
    httplist2f();
    rearmQuest();
}
