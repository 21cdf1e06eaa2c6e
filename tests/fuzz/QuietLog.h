#pragma once
// Fuzz targets feed malformed input by design; the log lines it causes would
// only slow the run down. Silences the engine's log once per process.
#include <string>

#include "engine/core/Log.h"

inline void silenceLogOnce()
{
    static const bool done = [] {
        kf::setLogSink([](const std::string&) {});
        return true;
    }();
    (void)done;
}
