/*
 * Saves cairo pictures and text to disk, and combines many small pictures into one atlas page. The
 * file writers first create the parent folder, then report failure through their result and the
 * error text. greyOut and writeJpeg work on the pixel memory directly, reading it as 32-bit
 * premultiplied ARGB. packAtlas must run before atlasPlist, which only prints the positions that
 * packAtlas stored in the frames.
 */
#include "Output.h"

#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace assetgen {

// Takes over the caller's reference: the last SurfacePtr copy destroys the surface, so the caller
// must not.
SurfacePtr makeSurface(cairo_surface_t* s) { return SurfacePtr(s, cairo_surface_destroy); }

static bool makeParent(const std::string& path, std::string& error)
{
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    // A bare file name has no parent and needs no folder. Success is judged by ec, because
    // create_directories also returns false when the folder already exists.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (ec) error = "cannot create " + parent.string() + ": " + ec.message();
    return !ec;
}

bool writeFile(const std::string& path, const std::string& bytes, std::string& error)
{
    if (!makeParent(path, error)) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) error = "cannot write " + path;
    return bool(out);
}

bool writePng(cairo_surface_t* s, const std::string& path, std::string& error)
{
    if (!makeParent(path, error)) return false;
    cairo_surface_flush(s);
    cairo_status_t st = cairo_surface_write_to_png(s, path.c_str());
    if (st != CAIRO_STATUS_SUCCESS) error = "cannot write " + path + ": " + cairo_status_to_string(st);
    return st == CAIRO_STATUS_SUCCESS;
}

bool writeJpeg(cairo_surface_t* s, const std::string& path, std::string& error)
{
    if (!makeParent(path, error)) return false;
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path;
        return false;
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality comes after, or the
    // defaults would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(size_t(w) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows are found by stride, since cairo may pad them. Reading whole 32-bit values keeps
        // the shifts below independent of byte order.
        const uint32_t* px = reinterpret_cast<const uint32_t*>(data + size_t(cinfo.next_scanline) * size_t(stride));
        for (int x = 0; x < w; ++x) {
            // Premultiplied ARGB over black is the channel values themselves.
            row[size_t(x) * 3 + 0] = (px[x] >> 16) & 255;
            row[size_t(x) * 3 + 1] = (px[x] >> 8) & 255;
            row[size_t(x) * 3 + 2] = px[x] & 255;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Writes the remaining data, so the file must stay open until here; libjpeg does not close it.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    bool ok = std::fclose(f) == 0;
    if (!ok) error = "cannot write " + path;
    return ok;
}

void greyOut(cairo_surface_t* s)
{
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < h; ++y) {
        uint32_t* px = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < w; ++x) {
            uint32_t a = px[x] >> 24, r = (px[x] >> 16) & 255, g = (px[x] >> 8) & 255, b = px[x] & 255;
            // The weights add up to 256, so the shift keeps the range: white stays 255 and becomes
            // 191 after dimming. A weighted mean of channels that do not exceed alpha cannot
            // exceed it either, so the pixel stays validly premultiplied.
            uint32_t l = (r * 77 + g * 150 + b * 29) >> 8;
            l = l * 3 / 4;
            px[x] = (a << 24) | (l << 16) | (l << 8) | l;
        }
    }
    cairo_surface_mark_dirty(s);
}

SurfacePtr packAtlas(std::vector<AtlasFrame>& frames)
{
    const int pad = 2;
    long area = 0;
    int widest = 0;
    for (auto& f : frames) {
        int w = cairo_image_surface_get_width(f.picture.get()), h = cairo_image_surface_get_height(f.picture.get());
        area += long(w + pad) * (h + pad);
        widest = std::max(widest, w + pad);
    }
    // The width doubles until a square page would hold the padded area plus a quarter for waste,
    // and the widest frame fits. An area of 60000 needs 75000, more than 256 * 256, so the page
    // becomes 512 wide.
    int pageW = 256;
    while (long(pageW) * pageW < area * 5 / 4 || pageW < widest) pageW *= 2;
    std::vector<size_t> order(frames.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Tallest first keeps the shelves tight. Only the indices are sorted, because makeFont relies
    // on the order of the frames; stable sorting keeps equal heights in their given order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return cairo_image_surface_get_height(frames[a].picture.get()) >
               cairo_image_surface_get_height(frames[b].picture.get());
    });
    int x = 0, y = 0, shelf = 0;
    for (size_t i : order) {
        int w = cairo_image_surface_get_width(frames[i].picture.get()), h = cairo_image_surface_get_height(frames[i].picture.get());
        // At x 200 on a 256 page, a frame 60 wide starts a new shelf. The gap after the last frame
        // may run past the edge.
        if (x + w > pageW) {
            x = 0;
            y += shelf + pad;
            shelf = 0;
        }
        frames[i].x = x;
        frames[i].y = y;
        x += w + pad;
        shelf = std::max(shelf, h);
    }
    // The height is the next power of two on its own: 130 used rows give 256, and no frames give
    // 1.
    int pageH = 1;
    while (pageH < y + shelf) pageH *= 2;
    SurfacePtr page = makeSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pageW, pageH));
    cairo_t* cr = cairo_create(page.get());
    for (auto& f : frames) {
        // Outside the picture the source is transparent, so painting the whole page leaves the
        // other frames intact.
        cairo_set_source_surface(cr, f.picture.get(), f.x, f.y);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    return page;
}

std::string atlasPlist(const std::vector<AtlasFrame>& frames, const std::string& texture, int w, int h)
{
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n<key>frames</key>\n<dict>\n";
    for (auto& f : frames) {
        int fw = cairo_image_surface_get_width(f.picture.get()), fh = cairo_image_surface_get_height(f.picture.get());
        std::string sz = "{" + std::to_string(fw) + "," + std::to_string(fh) + "}";
        out += "<key>" + f.name + "</key>\n<dict>\n";
        // A 30 by 40 frame at (32, 0) gives {{32,0},{30,40}}. Frames are packed unrotated and
        // untrimmed, hence the zero offset and equal sizes below.
        out += "<key>frame</key><string>{{" + std::to_string(f.x) + "," + std::to_string(f.y) + "}," + sz +
               "}</string>\n";
        out += "<key>offset</key><string>{0,0}</string>\n<key>rotated</key><false/>\n";
        out += "<key>sourceColorRect</key><string>{{0,0}," + sz + "}</string>\n";
        out += "<key>sourceSize</key><string>" + sz + "</string>\n</dict>\n";
    }
    out += "</dict>\n<key>metadata</key>\n<dict>\n<key>format</key><integer>2</integer>\n";
    out += "<key>textureFileName</key><string>" + texture + "</string>\n";
    out += "<key>size</key><string>{" + std::to_string(w) + "," + std::to_string(h) + "}</string>\n";
    out += "</dict>\n</dict>\n</plist>\n";
    return out;
}

}  // namespace assetgen
