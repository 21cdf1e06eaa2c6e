/*
 * Draws a fixed set of characters with cairo, one picture each, packs them onto one page and
 * builds the matching BMFont text. Metrics taken once at the requested size give a line height and
 * baseline common to the glyphs, so their cells differ only in width. packAtlas then fills in each
 * glyph's position, and the text is built from those positions. Nothing is saved here: text, page
 * name and page go back to the caller in a FontResult.
 */
#include "Font.h"

#include <cmath>

#include "Draw.h"

namespace assetgen {

FontResult makeFont(const Entry& e)
{
    const std::string chars = "0123456789+-%/:x.,";
    double size = e.num("size", 24);
    Rgb fill = parseHex(e.get("c", "ffffff")), line = parseHex(e.get("outline", "000000"));
    // The outline is a twelfth of the size but at least 1.5 pixels; pad rounds that up and adds
    // one pixel for soft edges. Size 24 gives ow 2 and pad 3.
    double ow = std::max(1.5, size / 12);
    int pad = int(std::ceil(ow)) + 1;
    // Metrics from the font at this size.
    cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    cairo_t* pcr = cairo_create(probe);
    cairo_select_font_face(pcr, "Comic Neue", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(pcr, size);
    cairo_font_extents_t fe;
    cairo_font_extents(pcr, &fe);
    int lineHeight = int(std::ceil(fe.ascent + fe.descent)) + 2 * pad;
    int base = int(std::ceil(fe.ascent)) + pad;
    std::vector<AtlasFrame> glyphs;
    std::vector<double> advance;
    for (char ch : chars) {
        std::string s(1, ch);
        cairo_text_extents_t te;
        cairo_text_extents(pcr, s.c_str(), &te);
        int w = int(std::ceil(te.x_advance)) + 2 * pad;
        auto surf = makeSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, lineHeight));
        cairo_t* cr = cairo_create(surf.get());
        cairo_select_font_face(cr, "Comic Neue", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, size);
        cairo_move_to(cr, pad, base);
        cairo_text_path(cr, s.c_str());
        setColor(cr, line);
        // A stroke is centred on its path, so twice ow leaves ow pixels outside the letter; the
        // later fill covers the inner half.
        cairo_set_line_width(cr, ow * 2);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(cr);
        vgrad(cr, base - fe.ascent, base, fill.lighter(0.45), fill);
        cairo_fill(cr);
        cairo_destroy(cr);
        glyphs.push_back({s, surf});
        advance.push_back(te.x_advance + 1);
    }
    cairo_destroy(pcr);
    cairo_surface_destroy(probe);
    FontResult out;
    out.page = packAtlas(glyphs);
    std::string stem = e.name.substr(0, e.name.rfind('.'));
    out.pageName = stem + ".png";
    int pw = cairo_image_surface_get_width(out.page.get()), ph = cairo_image_surface_get_height(out.page.get());
    out.fnt = "info face=\"" + stem + "\" size=" + std::to_string(int(size)) +
              " bold=1 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing=2,2\n";
    out.fnt += "common lineHeight=" + std::to_string(lineHeight) + " base=" + std::to_string(base) +
               " scaleW=" + std::to_string(pw) + " scaleH=" + std::to_string(ph) + " pages=1 packed=0\n";
    out.fnt += "page id=0 file=\"" + out.pageName + "\"\n";
    // One more than the pictures, for the space, which has an advance but no picture.
    out.fnt += "chars count=" + std::to_string(glyphs.size() + 1) + "\n";
    out.fnt += "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=" +
               std::to_string(int(std::lround(size * 0.3))) + " page=0 chnl=15\n";
    for (size_t i = 0; i < glyphs.size(); ++i) {
        auto& g = glyphs[i];
        int w = cairo_image_surface_get_width(g.picture.get()), h = cairo_image_surface_get_height(g.picture.get());
        // chars[i] still matches glyphs[i] because packAtlas keeps the vector's order. The xoffset
        // of -pad puts the letter, not its cell's border, at the pen position.
        out.fnt += "char id=" + std::to_string(int(chars[i])) + " x=" + std::to_string(g.x) + " y=" +
                   std::to_string(g.y) + " width=" + std::to_string(w) + " height=" + std::to_string(h) +
                   " xoffset=" + std::to_string(-pad) + " yoffset=0 xadvance=" +
                   std::to_string(int(std::lround(advance[i]))) + " page=0 chnl=15\n";
    }
    return out;
}

}  // namespace assetgen
