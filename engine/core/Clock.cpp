#include "engine/core/Clock.h"

#include <chrono>

namespace kf {

namespace {
bool g_fixed = false;
int64_t g_millis = 0;

int64_t systemMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

int64_t WallClock::nowMillis() { return g_fixed ? g_millis : systemMillis(); }

int64_t WallClock::now()
{
    int64_t ms = nowMillis();
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

std::string WallClock::format(const char* fmt)
{
    std::time_t t = static_cast<std::time_t>(now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[128];
    size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
    return std::string(buf, n);
}

void WallClock::set(int64_t seconds, int extraMillis)
{
    g_fixed = true;
    g_millis = seconds * 1000 + extraMillis;
}

void WallClock::advance(double seconds)
{
    if (!g_fixed) set(now());
    g_millis += static_cast<int64_t>(seconds * 1000.0);
}

void WallClock::reset() { g_fixed = false; }

}  // namespace kf
