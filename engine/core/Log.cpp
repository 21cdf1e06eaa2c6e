#include "engine/core/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace kf {

namespace {
LogSink& sink()
{
    static LogSink s;
    return s;
}
// Lines may come from any thread (audio, HTTP workers): one line at a time
// reaches the sink, and the sink is not swapped while a line is on its way.
// Recursive, so a sink may log itself.
std::recursive_mutex& sinkMutex()
{
    static std::recursive_mutex m;
    return m;
}
}  // namespace

void log(const char* fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    std::string line;
    if (n >= static_cast<int>(sizeof buf)) {
        std::vector<char> big(static_cast<size_t>(n) + 1);
        va_start(ap, fmt);
        std::vsnprintf(big.data(), big.size(), fmt, ap);
        va_end(ap);
        line.assign(big.data(), static_cast<size_t>(n));
    } else if (n > 0) {
        line.assign(buf, static_cast<size_t>(n));
    }
    while (!line.empty() && line.back() == '\n') line.pop_back();
    std::lock_guard<std::recursive_mutex> lock(sinkMutex());
    if (sink()) {
        sink()(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

LogSink setLogSink(LogSink s)
{
    std::lock_guard<std::recursive_mutex> lock(sinkMutex());
    LogSink old = std::move(sink());
    sink() = std::move(s);
    return old;
}

}  // namespace kf
