#pragma once
// Bitmap fonts: the game's number fonts as AngelCode BMFont text files with
// one page picture each.
#include <string>

#include "Manifest.h"
#include "Output.h"

namespace assetgen {

struct FontResult {
    std::string fnt;  // the ".fnt" text
    std::string pageName;  // the page picture's file name
    SurfacePtr page;
};
// Characters: digits, "+", "-", "%", "/", ":", "x", ".", "," and space.
FontResult makeFont(const Entry& e);

}  // namespace assetgen
