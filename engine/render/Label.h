#pragma once
// Text labels drawn with TrueType fonts (SDL2_ttf).
//
// The text is laid out when it is first needed after a change (its size is
// asked for, or it is drawn), so the content size is always right (game code
// chains labels by their widths) while a label changed several times in a
// frame is laid out once: lines break at "\n" and, with a width set,
// wherever a line would get wider (between words, or between any two
// characters of scripts written without spaces). A label is laid out at once
// when created. The content size is the
// dimensions when given; a zero height (or width) means "as the text needs".
// Glyphs are white; the node's colour tints them.
//
// Fonts: "Marker Felt" is Comic Neue Bold; a name ending in ".ttf"/".otf"
// is looked up on the asset search path; anything else is DejaVu Sans. Text
// with characters the font lacks (Chinese, for one) is drawn with WenQuanYi
// Micro Hei instead.
#include <string>

#include "engine/render/Sprite.h"

namespace kf {

enum class TextHAlignment { Left, Center, Right };
enum class TextVAlignment { Top, Center, Bottom };

class Label : public Sprite {
public:
    static Ref<Label> create(const std::string& text, const std::string& fontName, float fontSize);
    static Ref<Label> create(const std::string& text, const std::string& fontName, float fontSize,
                             Size dimensions, TextHAlignment hAlign = TextHAlignment::Center,
                             TextVAlignment vAlign = TextVAlignment::Top);
    bool init() override;

    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    void setFontName(const std::string& name);
    const std::string& getFontName() const { return fontName_; }
    void setFontSize(float size);
    float getFontSize() const { return fontSize_; }
    // A zero width means no wrapping; a zero height, as tall as the text.
    void setDimensions(Size d);
    Size getDimensions() const { return dimensions_; }
    // Wrapping width (dimensions with an automatic height).
    void setWidth(float w) { setDimensions({w, 0}); }
    void setHorizontalAlignment(TextHAlignment a);
    TextHAlignment getHorizontalAlignment() const { return hAlign_; }
    void setVerticalAlignment(TextVAlignment a);
    TextVAlignment getVerticalAlignment() const { return vAlign_; }
    // Lines after wrapping (tests and layout).
    int getLineCount() const;

    // Draws again at the output's pixel density when that has changed (a
    // resized or fullscreen window); the size in points stays.
    void draw(RenderContext& ctx, const Transform& world) override;

private:
    // Lays the text out in points and draws it `density` pixels per point
    // (0: the director's current content scale).
    void relayout(int density = 0);
    // A change: laid out when next needed.
    void layoutPending();
    void refreshContentSize() override;

    std::string text_;
    std::string fontName_;
    float fontSize_ = 12;
    Size dimensions_;
    TextHAlignment hAlign_ = TextHAlignment::Center;
    TextVAlignment vAlign_ = TextVAlignment::Top;
    int lineCount_ = 0;
    int density_ = 1;
    bool pending_ = false;
};

using LabelTTF = Label;

}  // namespace kf
