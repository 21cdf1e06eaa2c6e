#pragma once
// The loader the state fuzz targets share: made once, with the log silenced,
// a private writable directory and no configuration file, so that every run
// starts from the same empty game state.
#include <string>

#include "QuietLog.h"
#include "engine/platform/FileUtils.h"
#include "game/state/iniHelper.h"

inline iniHelper* fuzzLoader(const char* writableDir)
{
    static iniHelper* ini = [writableDir] {
        silenceLogOnce();
        kf::FileUtils::getInstance()->setWritablePath(writableDir);
        iniHelper::setConfigFileName("/nonexistent/globalconfig.qel");
        return iniHelper::getInstance();
    }();
    return ini;
}
