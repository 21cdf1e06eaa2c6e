/*
 * Shows text with glyphs cut from prepared page images, as described by a text file of tagged
 * lines. parseBMFont turns that file into glyphs, kerning pairs and page names; loadFont adds the
 * page textures and keeps the result in a process-wide table by name. A label holds a pointer to
 * its font, relayout turns the text into a list of quads, and draw sends these to the context.
 * Unlike a deferred layout, relayout runs at once in create and setString.
 */
#include "engine/render/LabelBMFont.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Utf8.h"
#include "engine/render/RenderContext.h"

namespace kf {

namespace {

// key=value pairs of one line; values may be quoted.
std::map<std::string, std::string> readPairs(std::string_view line)
{
    std::map<std::string, std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t k = i;
        while (i < line.size() && line[i] != '=' && line[i] != ' ' && line[i] != '\t') ++i;
        std::string key(line.substr(k, i - k));
        // A word without "=" is skipped. In `id=3 bold file="a b.png"` the keys are id and file,
        // and the quotes keep the space in the value. A missing closing quote takes the rest of
        // the line.
        if (i >= line.size() || line[i] != '=') continue;
        ++i;
        std::string value;
        if (i < line.size() && line[i] == '"') {
            size_t e = line.find('"', i + 1);
            if (e == std::string_view::npos) e = line.size();
            value = std::string(line.substr(i + 1, e - i - 1));
            i = e + 1;
        } else {
            size_t v = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
            value = std::string(line.substr(v, i - v));
        }
        out[key] = value;
    }
    return out;
}

// A finite number; false (out untouched) when missing or not one.
bool number(const std::map<std::string, std::string>& m, const char* key, float& out)
{
    auto it = m.find(key);
    if (it == m.end()) return false;
    char* end = nullptr;
    float v = std::strtof(it->second.c_str(), &end);
    // strtof also accepts "nan" and "inf" and turns an overflow into infinity; the finite check
    // keeps these out of the layout.
    if (end == it->second.c_str() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// An id or page number: an integer within int32_t.
bool integer(const std::map<std::string, std::string>& m, const char* key, int32_t& out)
{
    auto it = m.find(key);
    if (it == m.end()) return false;
    char* end = nullptr;
    // strtol sets errno only on failure, so an old value must go first. Where long has 64 bits,
    // 3000000000 raises no error and the range check rejects it.
    errno = 0;
    long v = std::strtol(it->second.c_str(), &end, 10);
    if (end == it->second.c_str() || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}


}  // namespace

BMFont parseBMFont(std::string_view text, const std::string& fileName)
{
    BMFont font;
    bool haveCommon = false;
    // What the file announces, against what it holds: a file cut short (or
    // with broken lines) has fewer.
    float pagesAnnounced = -1, charsAnnounced = -1, kerningsAnnounced = -1;
    size_t charsRead = 0, kerningsRead = 0, brokenLines = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        size_t sp = line.find(' ');
        std::string_view tag = line.substr(0, sp);
        auto pairs = readPairs(sp == std::string_view::npos ? std::string_view() : line.substr(sp));
        if (tag == "common") {
            haveCommon = number(pairs, "lineHeight", font.lineHeight);
            number(pairs, "pages", pagesAnnounced);
        } else if (tag == "page") {
            int32_t id;
            if (integer(pairs, "id", id) && pairs.count("file"))
                font.pages[id] = pairs["file"];
            else
                ++brokenLines;
        } else if (tag == "chars") {
            number(pairs, "count", charsAnnounced);
        } else if (tag == "kernings") {
            number(pairs, "count", kerningsAnnounced);
        } else if (tag == "char") {
            int32_t id, page = 0;
            float x, y, w, h, xo = 0, yo = 0, xa = 0;
            // These fields are required; offsets and page keep their default of 0 when absent. The
            // short circuit means the values are read only after all of them were set.
            if (!integer(pairs, "id", id) || !number(pairs, "x", x) || !number(pairs, "y", y) ||
                !number(pairs, "width", w) || !number(pairs, "height", h) || !number(pairs, "xadvance", xa)) {
                ++brokenLines;
                continue;
            }
            ++charsRead;
            number(pairs, "xoffset", xo);
            number(pairs, "yoffset", yo);
            integer(pairs, "page", page);
            // A repeated id replaces the earlier glyph, though charsRead counts both lines.
            font.glyphs[id] = {Rect(x, y, w, h), xo, yo, xa, page};
        } else if (tag == "kerning") {
            int32_t a, b;
            float amount;
            if (integer(pairs, "first", a) && integer(pairs, "second", b) && number(pairs, "amount", amount)) {
                font.kerning[{a, b}] = amount;
                ++kerningsRead;
            } else {
                ++brokenLines;
            }
        }
    }
    // Without a line height or a page nothing can be laid out. A fresh BMFont is returned, so
    // glyphs read so far are dropped and ok is not set by this function.
    if (!haveCommon || font.pages.empty()) {
        kf::log("malformed bitmap font \"%s\"", fileName.c_str());
        return BMFont{};
    }
    // Damaged but readable: the characters it has are shown, and the damage
    // is said once, when the font is loaded.
    bool shortPages = pagesAnnounced >= 0 && float(font.pages.size()) < pagesAnnounced;
    // -1 means the file announced no count, so there is nothing to compare. With 95 announced and
    // 90 read, the font still loads and the log tells of the gap.
    bool shortChars = charsAnnounced >= 0 && float(charsRead) < charsAnnounced;
    bool shortKernings = kerningsAnnounced >= 0 && float(kerningsRead) < kerningsAnnounced;
    if (shortPages || shortChars || shortKernings || brokenLines > 0)
        kf::log(
            "damaged bitmap font \"%s\": %zu of %.0f characters, %zu of %.0f kerning pairs, %zu of %.0f "
            "pages, "
            "%zu broken lines",
            fileName.c_str(), charsRead, std::max(charsAnnounced, 0.0f), kerningsRead,
            std::max(kerningsAnnounced, 0.0f), font.pages.size(), std::max(pagesAnnounced, 0.0f),
            brokenLines);
    font.ok = true;
    return font;
}

namespace {
// A template, so the table can hold LabelBMFont's Font without naming it here. addFont and
// loadFont both ask for the same instance and so share one table.
template <class F>
std::map<std::string, std::unique_ptr<F>>& fontTable()
{
    static std::map<std::string, std::unique_ptr<F>> fonts;
    return fonts;
}
}  // namespace

void LabelBMFont::addFont(const std::string& name, BMFont font, std::map<int, Ref<Texture>> pages)
{
    auto f = std::make_unique<Font>();
    f->info = std::move(font);
    f->textures = std::move(pages);
    // loadFont looks in this table first, so a font added under a name is used without reading a
    // file.
    fontTable<Font>()[name] = std::move(f);
}

const LabelBMFont::Font* LabelBMFont::loadFont(const std::string& file)
{
    auto& fonts = fontTable<Font>();
    if (auto it = fonts.find(file); it != fonts.end()) return it->second.get();
    auto font = std::make_unique<Font>();
    FileUtils* fu = FileUtils::getInstance();
    bool ok = false;
    std::string text = fu->getFileData(file, false, &ok);
    if (!ok) {
        kf::log("bitmap font not found: \"%s\"", file.c_str());
    } else {
        font->info = parseBMFont(text, file);
        std::string full = fu->fullPathForFilename(file);
        // "fonts/a.fnt" gives "fonts/". Without a slash, npos + 1 wraps to 0 and the folder is
        // empty. A page is looked for beside the font file first, then by its bare name.
        std::string folder = full.substr(0, full.find_last_of('/') + 1);
        for (auto& [id, page] : font->info.pages) {
            std::string path = folder + page;
            font->textures[id] =
                TextureCache::getInstance()->addImage(fu->isFileExist(path) ? path : page);
        }
    }
    // A font that was not found or is malformed is stored as well: it is logged once, and its
    // labels lay out as empty.
    return (fonts[file] = std::move(font)).get();
}

Ref<LabelBMFont> LabelBMFont::create(const std::string& text, const std::string& fntFile)
{
    Ref<LabelBMFont> l = makeInit<LabelBMFont>();
    if (!l) return l;
    l->font_ = loadFont(fntFile);
    l->text_ = text;
    l->relayout();
    return l;
}

bool LabelBMFont::init()
{
    if (!Node::init()) return false;
    setAnchorPoint({0.5f, 0.5f});
    return true;
}

void LabelBMFont::setString(const std::string& text)
{
    if (text == text_) return;
    text_ = text;
    relayout();
}

void LabelBMFont::relayout()
{
    quads_.clear();
    if (!font_ || !font_->info.ok) {
        setContentSize({});
        return;
    }
    const BMFont& f = font_->info;
    // Lay out top down first, then flip into node space.
    float penX = 0, penY = 0, maxW = 0;
    int lines = 1;
    int32_t prev = -1;
    for (size_t i = 0; i < text_.size();) {
        int32_t cp = decodeUtf8(text_, i);
        if (cp == '\n') {
            maxW = std::max(maxW, penX);
            penX = 0;
            penY += f.lineHeight;
            ++lines;
            prev = -1;
            continue;
        }
        auto g = f.glyphs.find(cp);
        // A character the font lacks takes no space and leaves prev alone, so kerning applies
        // between its neighbours.
        if (g == f.glyphs.end()) continue;
        // Kerning moves the pen before the glyph is placed: after an advance of 10, a pair amount
        // of -2 puts the next glyph at 8. prev is -1 at each line start, so pairs do not reach
        // across a line break.
        if (auto k = f.kerning.find({prev, cp}); k != f.kerning.end()) penX += k->second;
        auto t = font_->textures.find(g->second.page);
        // A glyph with an empty rect, such as a space, gets no quad but still advances the pen.
        if (t != font_->textures.end() && g->second.rect.size.width > 0 && g->second.rect.size.height > 0)
            quads_.push_back({Rect(penX + g->second.xOffset, penY + g->second.yOffset, g->second.rect.size.width,
                                   g->second.rect.size.height),
                              g->second.rect, t->second.get()});
        penX += g->second.xAdvance;
        maxW = std::max(maxW, penX);
        prev = cp;
    }
    float H = f.lineHeight * float(lines);
    // The height is known only now, so the flip comes last. With H = 40, a first-line glyph at
    // offset 3 and 12 high lands at 40 - 3 - 12 = 25.
    for (auto& q : quads_) q.dst.origin.y = H - q.dst.origin.y - q.dst.size.height;
    setContentSize({maxW, text_.empty() ? 0 : H});
}

void LabelBMFont::draw(RenderContext& ctx, const Transform& world)
{
    SDL_Color c{displayedColor_.r, displayedColor_.g, displayedColor_.b, displayedOpacity_};
    for (const Quad& q : quads_) {
        float tw = float(q.texture->getPixelsWide()), th = float(q.texture->getPixelsHigh());
        Vec2 pos[4] = {world.apply({q.dst.minX(), q.dst.minY()}), world.apply({q.dst.maxX(), q.dst.minY()}),
                       world.apply({q.dst.minX(), q.dst.maxY()}), world.apply({q.dst.maxX(), q.dst.maxY()})};
        float u0 = q.src.minX() / tw, u1 = q.src.maxX() / tw, v0 = q.src.minY() / th, v1 = q.src.maxY() / th;
        // Corners run bottom left, bottom right, top left, top right. Image rows count downwards
        // while node space counts upwards, so the bottom corners take v1, the lower edge of the
        // glyph's rect.
        Vec2 uv[4] = {{u0, v1}, {u1, v1}, {u0, v0}, {u1, v0}};
        ctx.drawQuad(q.texture, pos, uv, c);
    }
}

}  // namespace kf
