/*
 * Points the process-wide file lookup, writable path and configuration name at a temporary
 * directory and the test's assets, then drops loaded game state. The destructor resets that state
 * first, then restores the name and search path.
 */
#include "tests/support/GameFiles.h"

#include <unistd.h>

#include <filesystem>

#include "engine/platform/FileUtils.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"

namespace kf::test {

GameFiles::GameFiles(const std::string& prefix)
{
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp fills in the X's in place, so pattern becomes the real name; on failure dir_ stays
    // empty.
    if (mkdtemp(pattern.data())) dir_ = pattern;
    FileUtils* files = FileUtils::getInstance();
    savedPaths_ = files->getSearchPaths();
    files->setSearchPaths({KF_GENERATED_ASSETS, KF_SOURCE_ASSETS});
    files->setWritablePath(dir_ + "/data");
    iniHelper::setConfigFileName(std::string(KF_SOURCE_ASSETS) + "/globalconfig.qel");
    Data::resetForTests();
    iniHelper::resetForTests();
}

GameFiles::~GameFiles()
{
    Data::resetForTests();
    iniHelper::resetForTests();
    iniHelper::setConfigFileName("globalconfig.qel");
    FileUtils::getInstance()->setSearchPaths(savedPaths_);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

}  // namespace kf::test
