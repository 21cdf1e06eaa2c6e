#pragma once
// Finding the asset names that code asks for: string literals (outside
// comments) that end in an asset extension or name a "soundnew/" file, and
// the expansion of printf-style families ("enemy%d.ExportJson") over the
// number ranges the generated set declares in its ".families" file.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace assetscan {

// The literals of `source` that look like asset names, in order.
std::vector<std::string> assetLiterals(std::string_view source);

using Families = std::map<std::string, std::vector<std::pair<int, int>>>;
// Parses lines "<family> <a>-<b> [<c>-<d>]".
Families parseFamilies(std::string_view text);

// The concrete names of `name`: itself when it has no conversion; every
// member when it is a known family ("%ld", "%i" and "%u" count as "%d"). Empty, with `problem` set, for a family
// the set does not declare or a conversion other than %d.
std::vector<std::string> expandName(const std::string& name, const Families& families, std::string& problem);

}  // namespace assetscan
