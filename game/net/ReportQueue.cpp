// The report queue of the game state: queries wait in pendingQueries (and in
// the store "query.qel") until the game service has answered "ok" to the
// batch that carried them.
//
// Batches go from Data::getInstance() and from the queue's own timer, once a
// second whatever runs: a paused battle, an open dialog or a scene that never
// asks for the game state. After a failure the service gets a rest (5 s,
// doubling to 5 min) counted on the wall clock. The queue keeps at most
// kMaxPendingQueries reports, and the store is written by the background
// writer, so a long queue never holds a frame.
#include <algorithm>
#include <functional>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scheduler.h"
#include "game/net/httpHelper.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"

namespace {

constexpr size_t kBatchMinEntries = 5;
constexpr size_t kBatchTextLength = 100;
constexpr size_t kMaxQueryLength = 512;
constexpr double kFirstRetryDelay = 5;
constexpr double kLongestRetryDelay = 300;

// Seconds on the wall clock.
double questNow()
{
    return static_cast<double>(kf::WallClock::nowMillis()) / 1000.0;
}

// The node that carries the queue's timer: one for the process, whatever
// game state is current. It never enters a scene, so no scene change, pause
// or dialog stops it.
class QuestTimer : public kf::Node {
public:
    std::function<void()> tick;
    void fire(float) { tick(); }
};

QuestTimer* questTimer()
{
    static kf::Ref<QuestTimer>* timer =
        new kf::Ref<QuestTimer>(kf::adoptRef(new QuestTimer()));  // never destroyed
    return timer->get();
}

}  // namespace

bool Data::isWholeQuery(const std::string& query)
{
    if (query.empty() || query.size() > kMaxQueryLength) return false;
    for (char c : query) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == ';' || c == '|') return false;
    }
    return true;
}

void Data::rearmQuest()
{
    questArmed_ = queriesInFlight == 0 && pendingQueries.size() >= kBatchMinEntries;
}

void Data::ensureQuestTimer()
{
    QuestTimer* timer = questTimer();
    if (!timer->tick) timer->tick = [] { questTick(); };
    // A director reset (tests) replaces the scheduler: the timer goes on the new one.
    kf::Scheduler* scheduler = kf::Director::getInstance()->getScheduler();
    auto fire = static_cast<kf::TimerFn>(&QuestTimer::fire);
    if (scheduler->isScheduled(timer, fire)) return;
    scheduler->schedule(timer, fire, kQuestTimerInterval, kf::kRepeatForever, 0, false,
                        &kf::callTimer<QuestTimer>);
}

void Data::questTick()
{
    if (instance_) instance_->DoHttpQuest();
}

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
// a query at ","; such a character from outside, or a control character,
// becomes "_" so the value stays one field of one whole query.
std::string queryField(std::string value)
{
    for (char& c : value) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == ';' || c == '|' || c == ',' || u < 0x20 || u == 0x7F) c = '_';
    }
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
    if (!isWholeQuery(text)) {
        kf::log("report not queued: it cannot be stored whole (%zu bytes)", text.size());
        return;
    }
    pendingQueries.push_back(text);
    boundQueue();
    httplist2f();
    rearmQuest();
    ensureQuestTimer();
}

void Data::boundQueue()
{
    if (pendingQueries.size() <= kMaxPendingQueries) {
        overflowLogged_ = false;
        return;
    }
    // The entries in flight stay: the answer removes them by count.
    size_t keep = std::min(pendingQueries.size(), static_cast<size_t>(std::max(queriesInFlight, 0)));
    size_t excess = pendingQueries.size() - kMaxPendingQueries;
    size_t dropped = std::min(excess, pendingQueries.size() - keep);
    auto from = pendingQueries.begin() + static_cast<std::ptrdiff_t>(keep);
    pendingQueries.erase(from, from + static_cast<std::ptrdiff_t>(dropped));
    if (!overflowLogged_) {
        kf::log("the report queue holds %zu reports: the oldest waiting ones are dropped",
                kMaxPendingQueries);
        overflowLogged_ = true;
    }
}

void Data::DoHttpQuest()
{
    if (queriesInFlight > 0) return;
    collectPlatformValues();
    // After a failed batch the service gets a rest before the next one;
    // checked first, so a call during the rest costs a clock read only.
    if (retryDelay_ > 0) {
        double now = questNow();
        // A clock set back (by hand or by the network) must not stretch the
        // rest: it restarts from now.
        if (now < retryAt_ - retryDelay_) retryAt_ = now + retryDelay_;
        if (now < retryAt_) return;
    }
    if (!pendingQueries.empty())
        pendingQueries.erase(std::remove(pendingQueries.begin(), pendingQueries.end(), std::string()),
                             pendingQueries.end());
    if (pendingQueries.size() < kBatchMinEntries) {
        rearmQuest();
        return;
    }

    std::string batch = pendingQueries[0];
    size_t count = 1;
    while (batch.size() < kBatchTextLength && count < pendingQueries.size())
        batch += "|" + pendingQueries[count++];
    if (batch.empty()) return;
    queriesInFlight = static_cast<int>(count);
    rearmQuest();
    HttpGet(httpHelper::serviceUrl("info.ashx?i=") + httpHelper::urlEncode(batch), "", 5, this,
            &Data::onHttpRequestCompleted, &Data::onHttpRequestError);
}

void Data::httplist2f()
{
    // While another instance owns the data directory (or the store could
    // not be read), the store is not this run's to write.
    if (!storeWritable_) return;
    iniHelper::getInstance()->writeDataToFileLater("query.qel",
                                                   iniHelper::vector2string(pendingQueries, ";"));
}

void Data::setHttpQuery_save(const std::vector<std::string>& list)
{
    pendingQueries = list;
    boundQueue();
    rearmQuest();
    ensureQuestTimer();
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
        pendingQueries.erase(pendingQueries.begin(),
                             pendingQueries.begin() + static_cast<std::ptrdiff_t>(sent));
        retryDelay_ = 0;
    } else {
        // Not an "ok": the entries stay at the head and go again, after a rest.
        retryDelay_ = nextRetryDelay(retryDelay_);
        retryAt_ = questNow() + retryDelay_;
    }
    queriesInFlight = 0;
    boundQueue();
    httplist2f();
    rearmQuest();
}

void Data::onHttpRequestError(const std::string&)
{
    kf::log("http error return recived then try to send next one");
    if (!pendingQueries.empty())
        std::rotate(pendingQueries.begin(), pendingQueries.begin() + 1, pendingQueries.end());
    queriesInFlight = 0;
    retryDelay_ = nextRetryDelay(retryDelay_);
    retryAt_ = questNow() + retryDelay_;
    httplist2f();
    rearmQuest();
}
