/*
 * Draws text into a texture of white glyphs on a transparent ground, which the Sprite base then
 * shows. Setters only mark the layout as pending; refreshContentSize, getLineCount or draw then
 * runs relayout, which cleans the text, picks a font, wraps in points and renders at the wanted
 * pixel density. Font paths and open fonts sit in process-wide tables shared by the labels, so a
 * repeated layout does not open the same font file again.
 */
#include "engine/render/Label.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/RenderContext.h"
#include "engine/render/Utf8.h"
#include "engine/scene/Director.h"

namespace kf {

namespace {

const char* const kMarkerFelt[] = {"/usr/share/fonts/opentype/comic-neue/ComicNeue-Bold.otf",
                                   "/usr/share/fonts/truetype/comic-neue/ComicNeue-Bold.ttf",
                                   "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
const char* const kDefault[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
const char* const kFallback[] = {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
                                 "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
                                 "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"};

template <size_t N>
std::string firstExisting(const char* const (&paths)[N])
{
    for (const char* p : paths)
        if (FileUtils::getInstance()->isFileExist(p)) return p;
    return {};
}

// An empty name counts as Marker Felt. A name that is only an extension, or a font file that is
// not found, falls through to the default font. The result is empty when no candidate exists, and
// openFont answers that with null.
std::string lookUpFontFile(const std::string& name)
{
    if (name.empty() || name == "Marker Felt" || name == "MarkerFelt" || name == "Marker Felt.ttf" ||
        name == "MarkerFelt-Thin")
        return firstExisting(kMarkerFelt);
    auto ends = [&](const char* ext) {
        size_t n = std::char_traits<char>::length(ext);
        return name.size() > n && name.compare(name.size() - n, n, ext) == 0;
    };
    if (ends(".ttf") || ends(".otf") || ends(".ttc")) {
        std::string p = FileUtils::getInstance()->fullPathForFilename(name);
        if (!p.empty()) return p;
    }
    return firstExisting(kDefault);
}

// The file of a font name, looked up once per name (and again after the
// search path changed): a label lays itself out on every change of its text.
const std::string& fontFile(const std::string& name)
{
    static std::map<std::string, std::string> files;
    static std::vector<std::string> searchPaths;
    if (const auto& paths = FileUtils::getInstance()->getSearchPaths(); paths != searchPaths) {
        // Clearing also ends the references handed out earlier, which is why relayout copies the
        // path into its own string.
        files.clear();
        searchPaths = paths;
    }
    auto it = files.find(name);
    if (it == files.end()) it = files.emplace(name, lookUpFontFile(name)).first;
    return it->second;
}

// The font for characters the others lack, looked up once.
const std::string& fallbackFontFile()
{
    static const std::string file = firstExisting(kFallback);
    return file;
}

using FontTable = std::map<std::pair<std::string, int>, TTF_Font*>;

FontTable& fontTable()
{
    static FontTable fonts;
    return fonts;
}

// Closes every font and the font engine when the process ends.
void closeFonts()
{
    for (auto& [key, font] : fontTable())
        if (font) TTF_CloseFont(font);
    fontTable().clear();
    if (TTF_WasInit()) TTF_Quit();
}

// Open fonts by (file, pixel size), kept for the life of the process.
TTF_Font* openFont(const std::string& file, int size)
{
    FontTable& fonts = fontTable();
    if (file.empty()) return nullptr;
    auto key = std::make_pair(file, size);
    if (auto it = fonts.find(key); it != fonts.end()) return it->second;
    if (!TTF_WasInit()) {
        if (TTF_Init() != 0) {
            kf::log("font engine failed: %s", TTF_GetError());
            return fonts[key] = nullptr;
        }
        // fontTable() was called above, so its map was built before this registration and is
        // destroyed only after closeFonts has run.
        std::atexit(closeFonts);
    }
    TTF_Font* f = TTF_OpenFont(file.c_str(), size);
    if (!f) kf::log("font \"%s\" failed: %s", file.c_str(), TTF_GetError());
    // A failed open is stored as null too, so the same file and size is logged once and not tried
    // again on every layout.
    return fonts[key] = f;
}

// The text with malformed UTF-8 (a character cut in half) removed.
std::string cleanUtf8(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t start = i;
        if (decodeUtf8(s, i) >= 0) out.append(s, start, i - start);
    }
    return out;
}

bool breaksAnywhere(int32_t cp)
{
    // U+2E80 is where the CJK blocks begin. Everything above counts as well, so Hangul and emoji
    // may also break between any two characters.
    return cp >= 0x2e80;
}

bool fontCovers(TTF_Font* font, const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        int32_t cp = decodeUtf8(s, i);
        // Control characters are passed over, or a line break would count as a missing glyph. One
        // uncovered character is enough to fail the whole text.
        if (cp >= 0x20 && !TTF_GlyphIsProvided32(font, uint32_t(cp))) return false;
    }
    return true;
}

int textWidth(TTF_Font* font, const std::string& s)
{
    int w = 0, h = 0;
    if (s.empty() || TTF_SizeUTF8(font, s.c_str(), &w, &h) != 0) return 0;
    return w;
}

void rtrim(std::string& s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
}

// Breaks one paragraph into lines no wider than `width`.
void wrapParagraph(TTF_Font* font, const std::string& para, float width, std::vector<std::string>& lines)
{
    if (width <= 0) {
        lines.push_back(para);
        return;
    }
    // Units: a word with its trailing spaces, or one character of a script
    // written without spaces.
    std::vector<std::string> units;
    // "ab  cd" gives the units "ab  " and "cd". Spaces stay with the unit before them, so joining
    // the units gives back the paragraph exactly.
    for (size_t i = 0; i < para.size();) {
        size_t start = i;
        int32_t cp = decodeUtf8(para, i);
        if (cp != ' ' && !breaksAnywhere(cp)) {
            while (i < para.size()) {
                size_t j = i;
                int32_t c = decodeUtf8(para, j);
                if (c == ' ' || breaksAnywhere(c)) break;
                i = j;
            }
        }
        while (i < para.size() && para[i] == ' ') ++i;
        units.push_back(para.substr(start, i - start));
    }
    std::string line;
    for (const std::string& u : units) {
        std::string candidate = line + u;
        std::string trimmed = candidate;
        rtrim(trimmed);
        // Measured without trailing spaces, so a space at the line's end never forces a break. An
        // empty line takes its first unit whatever the width; the loop below cuts it if needed.
        if (line.empty() || textWidth(font, trimmed) <= width) {
            line = std::move(candidate);
        } else {
            rtrim(line);
            lines.push_back(line);
            line = u;
        }
        // A single word wider than the line is cut between characters.
        std::string lt = line;
        rtrim(lt);
        // Each pass moves the longest fitting prefix into a line of its own and measures the rest
        // again. The prefix takes at least one character even when that alone is too wide, so the
        // rest shrinks each time. What remains stays in `line`, and the next unit may still join
        // it.
        while (textWidth(font, lt) > width) {
            std::string head;
            size_t i = 0;
            while (i < lt.size()) {
                size_t j = i;
                decodeUtf8(lt, j);
                if (!head.empty() && textWidth(font, lt.substr(0, j)) > width) break;
                head = lt.substr(0, j);
                i = j;
            }
            lines.push_back(head);
            line = line.substr(head.size());
            lt = line;
            rtrim(lt);
            if (head.empty()) break;
        }
    }
    // An empty paragraph has no units and still adds one empty line here, so a blank line in the
    // text keeps its height.
    rtrim(line);
    lines.push_back(line);
}

}  // namespace

Ref<Label> Label::create(const std::string& text, const std::string& fontName, float fontSize)
{
    return create(text, fontName, fontSize, Size(), TextHAlignment::Center, TextVAlignment::Top);
}

Ref<Label> Label::create(const std::string& text, const std::string& fontName, float fontSize,
                         Size dimensions, TextHAlignment hAlign, TextVAlignment vAlign)
{
    Ref<Label> l = makeInit<Label>();
    if (!l) return l;
    l->text_ = text;
    l->fontName_ = fontName;
    l->fontSize_ = fontSize;
    l->dimensions_ = dimensions;
    l->hAlign_ = hAlign;
    l->vAlign_ = vAlign;
    // The fields above are set directly, without the setters, so creation costs a single layout.
    l->relayout();
    return l;
}

bool Label::init()
{
    return Sprite::init();
}

void Label::setString(const std::string& text)
{
    if (text == text_) return;
    text_ = text;
    layoutPending();
}

void Label::setFontName(const std::string& name)
{
    fontName_ = name;
    layoutPending();
}

void Label::setFontSize(float size)
{
    fontSize_ = size;
    layoutPending();
}

void Label::setDimensions(Size d)
{
    dimensions_ = d;
    layoutPending();
}

void Label::setHorizontalAlignment(TextHAlignment a)
{
    hAlign_ = a;
    layoutPending();
}

void Label::setVerticalAlignment(TextVAlignment a)
{
    vAlign_ = a;
    layoutPending();
}

namespace {
int densityFor(float scale)
{
    // The 0.01 absorbs rounding noise: 2.005 gives 2, while 2.3 gives 3. The upper limit of 4
    // bounds the texture size on very dense outputs.
    return std::clamp(int(std::ceil(scale - 0.01f)), 1, 4);
}
}  // namespace

void Label::layoutPending()
{
    pending_ = true;
    markContentSizeStale();
}

void Label::refreshContentSize()
{
    Node::refreshContentSize();
    if (pending_) relayout();
}

int Label::getLineCount() const
{
    // The layout is deferred, so even this const getter may have to run it before the count is
    // right.
    if (pending_) const_cast<Label*>(this)->relayout();
    return lineCount_;
}

void Label::draw(RenderContext& ctx, const Transform& world)
{
    int d = densityFor(ctx.getScale());
    // A layout asked for by size uses the director's scale. If the context's scale gives another
    // density, say 2 instead of 1, the text is rendered again here before it is shown.
    if (pending_ || d != density_) relayout(d);
    Sprite::draw(ctx, world);
}

void Label::relayout(int density)
{
    // Cleared before the work, so a size or line count asked for during the layout does not start
    // it again.
    pending_ = false;
    contentSizeStale_ = false;
    density_ = density > 0 ? density : densityFor(Director::getInstance()->getContentScale());
    const std::string text = cleanUtf8(text_);
    const int px = std::max(1, int(std::lround(fontSize_)));
    std::string file = fontFile(fontName_);
    TTF_Font* font = openFont(file, px);
    if (font && !fontCovers(font, text)) {
        const std::string& fallback = fallbackFontFile();
        if (TTF_Font* fb = openFont(fallback, px)) {
            font = fb;
            // The path must follow the font, because the larger drawing font is opened from it
            // below. If the fallback cannot be opened, the first font stays.
            file = fallback;
        }
    }
    lineCount_ = 0;
    if (!font) {
        setTexture(Ref<Texture>());
        setContentSize(dimensions_);
        return;
    }

    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t nl = text.find('\n', start);
        // "a\n" gives the paragraphs "a" and "", so a final line break adds a line. A carriage
        // return before the break is dropped.
        std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!para.empty() && para.back() == '\r') para.pop_back();
        wrapParagraph(font, para, dimensions_.width, lines);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    // The loop adds one empty line even for an empty text; without this the label would be one
    // line high.
    if (text.empty()) lines.clear();
    lineCount_ = int(lines.size());

    const int skip = TTF_FontLineSkip(font);
    int maxW = 0;
    for (auto& l : lines) maxW = std::max(maxW, textWidth(font, l));
    const int textH = skip * int(lines.size());
    const int W = dimensions_.width > 0 ? int(std::ceil(dimensions_.width)) : maxW;
    const int H = dimensions_.height > 0 ? int(std::ceil(dimensions_.height)) : textH;
    if (W <= 0 || H <= 0) {
        setTexture(Ref<Texture>());
        setContentSize(Size(float(W > 0 ? W : 0), float(H > 0 ? H : 0)));
        return;
    }

    // The layout above is in design points; on a screen with more pixels
    // per point the glyphs are drawn with a font that many times larger, so
    // text stays sharp while the label's size stays the same.
    const int k = density_;
    TTF_Font* drawFont = k > 1 ? openFont(file, px * k) : font;
    // When the larger font cannot be opened, the layout font draws at one pixel per point.
    // density_ keeps the wanted value, so draw does not lay out again each frame.
    if (!drawFont) drawFont = font;
    const int scale = drawFont == font ? 1 : k;

    SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, W * scale, H * scale, 32, SDL_PIXELFORMAT_RGBA32);
    if (!canvas) {
        setTexture(Ref<Texture>());
        setContentSize(Size(float(W), float(H)));
        return;
    }
    // White even where transparent, so empty pixels differ from glyph pixels in alpha alone and no
    // dark fringe shows where the two are mixed in scaling.
    SDL_FillRect(canvas, nullptr, SDL_MapRGBA(canvas->format, 255, 255, 255, 0));
    // y and skip stay in points and are multiplied by scale only when a line is placed. With a
    // skip of 15 at scale 2 the second line starts 30 pixels below the first, whatever line skip
    // the larger font has.
    int y = vAlign_ == TextVAlignment::Top      ? 0
            : vAlign_ == TextVAlignment::Center ? (H - textH) / 2
                                                : H - textH;
    for (auto& l : lines) {
        if (!l.empty()) {
            if (SDL_Surface* s = TTF_RenderUTF8_Blended(drawFont, l.c_str(), SDL_Color{255, 255, 255, 255})) {
                const int cw = canvas->w;
                if (s->w > cw) {
                    // Hinting makes glyphs drawn larger a little wider than the
                    // layout: shrink the line to the label's width, never cut it.
                    SDL_Surface* line = SDL_ConvertSurface(s, canvas->format, 0);
                    // The height shrinks in the same ratio: a line of 210 by 40 on a canvas 200
                    // wide becomes 200 by 38. The minimum keeps the rectangle from passing the
                    // canvas's bottom edge.
                    SDL_Rect dst{0, y * scale, cw, std::min(s->h * cw / s->w, canvas->h - y * scale)};
                    if (dst.h > 0 && (!line || SDL_SoftStretchLinear(line, nullptr, canvas, &dst) != 0))
                        kf::log("label line not drawn: %s", SDL_GetError());
                    if (line) SDL_FreeSurface(line);
                    SDL_FreeSurface(s);
                    y += skip;
                    continue;
                }
                int x = hAlign_ == TextHAlignment::Left     ? 0
                        : hAlign_ == TextHAlignment::Center ? (cw - s->w) / 2
                                                            : cw - s->w;
                SDL_Rect dst{x, y * scale, s->w, s->h};
                // Copied, not blended, so the glyphs' alpha reaches the canvas unchanged.
                SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
                SDL_BlitSurface(s, nullptr, canvas, &dst);
                SDL_FreeSurface(s);
            }
        }
        y += skip;
    }
    setTexture(Texture::createWithSurface(canvas, "label"));
    if (scale > 1) {
        // The rect is in pixels, the size in points: a label of 100 by 20 at scale 2 uses a rect
        // of 200 by 40 and still measures 100 by 20.
        setTextureRect(Rect(0, 0, float(W * scale), float(H * scale)), false, Size(float(W), float(H)));
        texelsPerPoint_ = float(scale);
    }
}

}  // namespace kf
