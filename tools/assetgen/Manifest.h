#pragma once
// The asset manifest (manifest.txt): one asset or asset family a line.
//
//   <kind> <name> [<a>-<b> ...] [<W>x<H>] [<recipe>] [key=value ...]
//
// kinds: "picture" (a PNG, or a JPEG when the name ends in ".jpg"), "atlas"
// (a frame atlas: name is the ".plist", key texture= names its page; pictures
// join it with atlas=<plist>), "font" (a BMFont ".fnt"), "sound" (Ogg Vorbis),
// "music" (MP3), "armature" (an ".ExportJson" with its own atlas) and
// "family" (declares the range of a "%d" name whose members other entries
// make, e.g. "bullet%d_1.png" over bullet1_1 .. bullet4_1).
// A name with "%d" is a family: one range per "%d", in order; every member
// gets the numbers as $1, $2 in its values and as indices for the recipe.
// '#' starts a comment.
#include <map>
#include <string>
#include <vector>

namespace assetgen {

struct Entry {
    std::string kind;
    std::string name;  // expanded name
    std::string family;  // the name as written (with %d)
    std::vector<int> idx;  // family numbers, empty for a single asset
    int w = 0, h = 0;
    std::string recipe;
    std::map<std::string, std::string> params;
    int line = 0;

    std::string get(const std::string& key, const std::string& def = {}) const;
    double num(const std::string& key, double def = 0) const;
    bool has(const std::string& key) const { return params.count(key) != 0; }
    // Family number i (1-based counting as written), or def.
    int index(size_t i, int def = 1) const { return i < idx.size() ? idx[i] : def; }
};

struct Manifest {
    std::vector<Entry> entries;
    // Parses `text`; on an error fills `error` with "line N: ..." and returns false.
    bool parse(const std::string& text, std::string& error);
};

}  // namespace assetgen
