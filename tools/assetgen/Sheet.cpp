// Contact sheets for looking at the generated set:
//   keepfire_assetgen --sheet <folder> <out.png> <name>...
// lays the named pictures out in a grid on a checkerboard, each labelled.
#include <cmath>
#include <cstdio>
// jpeglib needs FILE and size_t declared first.
#include <jpeglib.h>
#include <string>
#include <vector>

#include "Draw.h"
#include "Output.h"

namespace assetgen {

// Picks the decoder from the last four characters of the path, case included: "a.jpg" goes through
// libjpeg, anything else is read as PNG. A file that can't be opened, or a PNG cairo rejects,
// gives nullptr, which contactSheet shows as a labelled gap.
static SurfacePtr loadPicture(const std::string& path)
{
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return nullptr;
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr jerr;
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, f);
        jpeg_read_header(&cinfo, TRUE);
        // Has to sit between reading the header, which fills in defaults, and starting
        // decompression, which fixes the output format. The three bytes per pixel in `row` rely on
        // it.
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        int w = int(cinfo.output_width), h = int(cinfo.output_height);
        SurfacePtr s = makeSurface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
        unsigned char* data = cairo_image_surface_get_data(s.get());
        int stride = cairo_image_surface_get_stride(s.get());
        std::vector<unsigned char> row(size_t(w) * 3);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW rows[1] = {row.data()};
            int y = int(cinfo.output_scanline);
            jpeg_read_scanlines(&cinfo, rows, 1);
            // Stride counts bytes, so the row address is worked out before the cast to 32-bit
            // pixels. RGB24 keeps red in bits 16 to 23 of a native-endian word.
            uint32_t* px = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
            for (int x = 0; x < w; ++x)
                px[x] = 0xff000000u | (uint32_t(row[size_t(x) * 3]) << 16) | (uint32_t(row[size_t(x) * 3 + 1]) << 8) |
                        row[size_t(x) * 3 + 2];
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        std::fclose(f);
        // The pixels were written behind cairo's back, so it must be told before the surface is
        // used as a source.
        cairo_surface_mark_dirty(s.get());
        return s;
    }
    // Cairo hands back a surface object even on failure, so the status is the test and the failed
    // object still needs destroying.
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return makeSurface(s);
}

int contactSheet(const std::string& folder, const std::string& out, const std::vector<std::string>& names)
{
    const int cell = 200, label = 16, cols = 6;
    // Rounds up: 7 names give (7 + 5) / 6 = 2 rows.
    int rows = int((names.size() + cols - 1) / cols);
    Canvas c(cols * cell, rows * (cell + label));
    cairo_t* cr = c.cr();
    for (int y = 0; y < c.h(); y += 10)
        for (int x = 0; x < c.w(); x += 10) {
            cairo_rectangle(cr, x, y, 10, 10);
            setColor(cr, ((x + y) / 10) % 2 ? hex(0x9a9aa0) : hex(0xc8c8cc));
            cairo_fill(cr);
        }
    for (size_t i = 0; i < names.size(); ++i) {
        // Name 7 lands in column 1, row 1, at x 200 and y 216.
        double x0 = double(i % cols) * cell, y0 = double(i / cols) * (cell + label);
        SurfacePtr p = loadPicture(folder + "/" + names[i]);
        std::string caption = names[i];
        if (p) {
            int w = cairo_image_surface_get_width(p.get()), h = cairo_image_surface_get_height(p.get());
            // Leaves a margin of at least 4 pixels and never enlarges: 400x100 gets k = 192 / 400
            // = 0.48 and is drawn 192x48.
            double k = std::min(1.0, std::min(double(cell - 8) / w, double(cell - 8) / h));
            cairo_save(cr);
            // Translating before scaling keeps the offset in sheet pixels. The save and restore
            // around it stop the scale from reaching the caption.
            cairo_translate(cr, x0 + (cell - w * k) / 2, y0 + (cell - h * k) / 2);
            cairo_scale(cr, k, k);
            cairo_set_source_surface(cr, p.get(), 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
            caption += " " + std::to_string(w) + "x" + std::to_string(h);
        } else {
            caption += " (missing)";
        }
        cairo_rectangle(cr, x0, y0 + cell, cell, label);
        setColor(cr, pal::black);
        cairo_fill(cr);
        text(cr, caption, x0 + cell / 2.0, y0 + cell + label / 2.0, 11, pal::white, pal::black, 0, cell - 4, Font::Sans);
    }
    std::string error;
    if (!writePng(c.surface(), out, error)) {
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace assetgen
