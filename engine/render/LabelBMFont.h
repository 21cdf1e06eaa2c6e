#pragma once
// Bitmap-font labels: AngelCode BMFont text files (".fnt") with their page
// picture. Lines break at "\n"; characters the font lacks are skipped. The
// content size is the widest line by the number of lines times the line
// height; anchor (0.5, 0.5).
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/render/Texture.h"
#include "engine/scene/Node.h"

namespace kf {

struct BMFontGlyph {
    Rect rect;  // in the page picture, top-left origin
    float xOffset = 0, yOffset = 0, xAdvance = 0;
    int page = 0;
};

struct BMFont {
    bool ok = false;
    float lineHeight = 0;
    std::map<int, std::string> pages;  // id -> picture file as written
    std::unordered_map<int32_t, BMFontGlyph> glyphs;
    std::map<std::pair<int32_t, int32_t>, float> kerning;
};

// Parses the text format; a malformed file is logged with `fileName`.
BMFont parseBMFont(std::string_view text, const std::string& fileName);

class LabelBMFont : public Node {
public:
    static Ref<LabelBMFont> create(const std::string& text, const std::string& fntFile);
    bool init() override;  // anchor (0.5, 0.5)

    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    // Registers a font made in code under `name` (used instead of a file of
    // that name).
    static void addFont(const std::string& name, BMFont font, std::map<int, Ref<Texture>> pages);
    void draw(RenderContext& ctx, const Transform& world) override;

private:
    struct Font {
        BMFont info;
        std::map<int, Ref<Texture>> textures;
    };
    static const Font* loadFont(const std::string& file);
    struct Quad {
        Rect dst;  // node space, y up
        Rect src;
        Texture* texture;
    };
    void relayout();

    std::string text_;
    const Font* font_ = nullptr;
    std::vector<Quad> quads_;
};

}  // namespace kf
