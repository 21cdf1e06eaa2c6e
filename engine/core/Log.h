#pragma once
// The engine's log: printf-style lines, to stderr unless a sink is installed
// (tests install one to capture lines). Safe to call from any thread.
#include <functional>
#include <string>

namespace kf {

#if defined(__GNUC__)
#define KF_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define KF_PRINTF(a, b)
#endif

// Writes one line (a trailing newline is added when missing).
void log(const char* fmt, ...) KF_PRINTF(1, 2);

using LogSink = std::function<void(const std::string& line)>;
// Replaces the sink; an empty sink restores stderr. Returns the previous one.
LogSink setLogSink(LogSink sink);

}  // namespace kf
