/*
 * Chooses the asset folder from the program's own location; a folder that lacks the configuration
 * file is passed over for the build's folders.
 */
#include "desktop/InstalledFiles.h"

#include <SDL.h>

#include <filesystem>
#include <system_error>

std::string installedAssetDir(const std::string& programDir)
{
    if (programDir.empty()) return {};
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::weakly_canonical(
        std::filesystem::path(programDir) / ".." / "share" / "games" / "keepfire", ec);
    if (ec || !std::filesystem::is_regular_file(dir / "globalconfig.qel", ec)) return {};
    return dir.string();
}

std::string defaultAssetPath(const std::string& buildDirs)
{
    std::string programDir;
    // SDL allocates this string, so it is freed here; null leaves programDir empty.
    if (char* base = SDL_GetBasePath()) {
        programDir = base;
        SDL_free(base);
    }
    const std::string installed = installedAssetDir(programDir);
    return installed.empty() ? buildDirs : installed;
}
