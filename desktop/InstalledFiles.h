#pragma once
// Where an installed program finds its files. The package puts the program
// in <prefix>/games and the generated assets with the configuration in
// <prefix>/share/games/keepfire; a program run from the build tree uses the
// build's folders instead.
#include <string>

// The installed asset folder for a program whose folder is `programDir`
// (its "../share/games/keepfire" when that holds the configuration), or ""
// when the program is not installed that way.
std::string installedAssetDir(const std::string& programDir);

// The asset search path to use without --assets: the installed folder when
// there is one, else `buildDirs` (the build's ':'-separated folders).
std::string defaultAssetPath(const std::string& buildDirs);
