#pragma once
// Writing what the recipes draw: PNG and JPEG files, greyed variants, frame
// atlases (packed page picture and property list) and plain text files.
#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

namespace assetgen {

using SurfacePtr = std::shared_ptr<cairo_surface_t>;
SurfacePtr makeSurface(cairo_surface_t* s);

// Creates the parent folders. Returns false and fills `error` on failure.
bool writeFile(const std::string& path, const std::string& bytes, std::string& error);
bool writePng(cairo_surface_t* s, const std::string& path, std::string& error);
// A real baseline JPEG (quality 90); transparent pixels come out black.
bool writeJpeg(cairo_surface_t* s, const std::string& path, std::string& error);
// Desaturates and dims in place (the "_g" disabled look).
void greyOut(cairo_surface_t* s);

struct AtlasFrame {
    std::string name;
    SurfacePtr picture;
    int x = 0, y = 0;  // placed by packAtlas
};
// Packs the frames (shelf packing, 2 pixels apart) into one page; returns it
// and writes the positions into `frames`.
SurfacePtr packAtlas(std::vector<AtlasFrame>& frames);
// The property list (format 2) describing `frames` on the page `texture`.
std::string atlasPlist(const std::vector<AtlasFrame>& frames, const std::string& texture, int w, int h);

}  // namespace assetgen
