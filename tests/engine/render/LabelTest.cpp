// Text: TrueType labels (wrapping, boxes, alignment, tint, scripts the
// first font lacks) and bitmap-font labels from ".fnt" files.
#include "engine/render/Label.h"
#include "engine/render/LabelBMFont.h"
#include "tests/engine/render/RenderFixture.h"

namespace kf::test {
namespace {

class LabelTest : public RenderTest {
protected:
    // Horizontal extent of lit pixels in the row band [y0, y1) of the frame.
    std::pair<int, int> litColumns(int y0, int y1, int x0 = 0, int x1 = 800)
    {
        int lo = INT32_MAX, hi = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (at(float(x), float(y)).r > 128) {
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
        return {lo, hi};
    }
};

TEST_F(LabelTest, SizeFollowsTheTextAtOnce)
{
    Ref<Label> l = Label::create("12", "Marker Felt", 20);
    Size two = l->getContentSize();
    EXPECT_GT(two.width, 0);
    EXPECT_GT(two.height, 15);
    l->setString("12345678");
    EXPECT_GT(l->getContentSize().width, two.width * 3);
    EXPECT_EQ(l->getContentSize().height, two.height);
    l->setString("1\n2\n3");
    EXPECT_EQ(l->getLineCount(), 3);
    EXPECT_NEAR(l->getContentSize().height, two.height * 3, 1);
    l->setString("");
    EXPECT_EQ(l->getContentSize().width, 0);
}

TEST_F(LabelTest, WrappingWidthBreaksBetweenWordsAndKeepsTheWidth)
{
    Ref<Label> one = Label::create("word", "Marker Felt", 22);
    const std::string text = "a long line of words that cannot fit into the given width at all";
    Ref<Label> l = Label::create(text, "Marker Felt", 22, Size(200, 0), TextHAlignment::Left);
    EXPECT_GE(l->getLineCount(), 3);
    EXPECT_EQ(l->getContentSize().width, 200);
    EXPECT_NEAR(l->getContentSize().height, one->getContentSize().height * float(l->getLineCount()), 1);
    l->setAnchorPoint({0, 0});
    l->setPosition(100, 100);
    runNode(l);
    frame();
    auto [lo, hi] = litColumns(100, int(100 + l->getContentSize().height));
    EXPECT_GE(lo, 100);
    EXPECT_LE(hi, 300);
    EXPECT_LT(lo, 106);  // left aligned
}

TEST_F(LabelTest, ScriptsWithoutSpacesWrapBetweenCharacters)
{
    // Nine three-byte characters, no spaces.
    Ref<Label> l = Label::create("城堡守卫战城堡守卫", "Marker Felt", 20, Size(70, 0), TextHAlignment::Left);
    EXPECT_GE(l->getLineCount(), 3);
    Ref<Label> single = Label::create("城", "Marker Felt", 20);
    EXPECT_GT(single->getContentSize().width, 10);  // drawn with a font that has the glyph
}

TEST_F(LabelTest, CutCharacterDoesNotBreakTheLabel)
{
    std::string text = "城堡";
    Ref<Label> l = Label::create(text.substr(0, 4), "Marker Felt", 20);  // one and a third characters
    Ref<Label> whole = Label::create("城", "Marker Felt", 20);
    EXPECT_EQ(l->getContentSize().width, whole->getContentSize().width);
}

TEST_F(LabelTest, AlignmentInAFixedBox)
{
    struct Case {
        TextHAlignment h;
        TextVAlignment v;
        bool left, right, top, bottom;  // which box edges the ink is near
    };
    const Case cases[] = {
        {TextHAlignment::Left, TextVAlignment::Top, true, false, true, false},
        {TextHAlignment::Right, TextVAlignment::Bottom, false, true, false, true},
        {TextHAlignment::Center, TextVAlignment::Center, false, false, false, false},
    };
    for (const Case& c : cases) {
        Ref<Label> l = Label::create("Hi", "Marker Felt", 20, Size(300, 200), c.h, c.v);
        EXPECT_EQ(l->getContentSize(), Size(300, 200));
        l->setAnchorPoint({0, 0});
        l->setPosition(100, 100);
        runNode(l);
        frame();
        auto [lo, hi] = litColumns(100, 300);
        ASSERT_GE(hi, 0) << "nothing drawn";
        int top = -1, bottom = INT32_MAX;
        for (int y = 100; y < 300; ++y)
            for (int x = lo; x <= hi; ++x)
                if (at(float(x), float(y)).r > 128) {
                    top = std::max(top, y);
                    bottom = std::min(bottom, y);
                }
        EXPECT_EQ(lo < 110, c.left) << int(c.h);
        EXPECT_EQ(hi > 390, c.right) << int(c.h);
        EXPECT_EQ(top > 285, c.top) << int(c.v) << " top " << top;
        EXPECT_EQ(bottom < 115, c.bottom) << int(c.v) << " bottom " << bottom;
        if (!c.left && !c.right) {
            EXPECT_NEAR((lo + hi) / 2.0, 250, 6);
        }
        if (!c.top && !c.bottom) {
            EXPECT_NEAR((top + bottom) / 2.0, 200, 8);
        }
    }
}

TEST_F(LabelTest, ColourTintsTheGlyphs)
{
    Ref<Label> l = Label::create("MMMM", "Marker Felt", 40);
    l->setColor({0, 255, 0});
    l->setPosition(400, 240);
    runNode(l);
    frame();
    int green = 0, other = 0;
    for (int y = 220; y < 260; ++y)
        for (int x = 340; x < 460; ++x) {
            Color4B c = at(float(x), float(y));
            if (c.g > 200 && c.r < 40) ++green;
            if (c.r > 100) ++other;
        }
    EXPECT_GT(green, 100);
    EXPECT_EQ(other, 0);
}

TEST_F(LabelTest, SharpOnDenserScreensWithTheSameSize)
{
    Ref<Label> base = Label::create("Keepfire 42", "Marker Felt", 20);
    useRenderer(1600, 960);  // two pixels per point
    Ref<Label> dense = Label::create("Keepfire 42", "Marker Felt", 20);
    EXPECT_EQ(dense->getContentSize(), base->getContentSize());
    EXPECT_EQ(dense->getTexture()->getPixelsWide(), 2 * base->getTexture()->getPixelsWide());
    dense->setAnchorPoint({0, 0});
    dense->setPosition(100, 100);
    runNode(dense);
    frame();
    // The ink lies inside the label's rectangle, scaled to the output.
    const Size cs = dense->getContentSize();
    int lo = INT32_MAX, hi = -1;
    for (int y = 0; y < 960; y += 2)
        for (int x = 0; x < 1600; ++x)
            if (at(float(x), float(y)).r > 128) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    EXPECT_GE(lo, 200);
    EXPECT_LT(lo, 210);
    EXPECT_LE(hi, int(2 * (100 + cs.width)) + 1);
    EXPECT_GT(hi, int(2 * (100 + cs.width)) - 12);

    // A label made before the output grew is drawn again at the new density.
    EXPECT_EQ(base->getTexture()->getPixelsWide(), dense->getTexture()->getPixelsWide() / 2);
    getRunningScene()->addChild(base);
    frame();
    EXPECT_EQ(base->getTexture()->getPixelsWide(), dense->getTexture()->getPixelsWide());
    EXPECT_EQ(base->getContentSize(), dense->getContentSize());
}

// Glyphs drawn at twice the size can come out wider than twice the width
// laid out; the line is fitted into the label, never cut at its ends.
TEST_F(LabelTest, DenserDrawingKeepsEveryGlyphOfACentredLine)
{
    struct Ink {
        float first, last;  // the ink's ends in design points
        float left, right;  // the label's edges
    };
    auto inkAt = [&](float k) {
        Ref<Label> l = Label::create("nine-slice 240 x 110", "Marker Felt", 18);
        useRenderer(int(800 * k), int(480 * k));  // drawn again at the new density
        l->setPosition(400, 240);
        runNode(l);
        frame();
        const Size cs = l->getContentSize();
        const int half = int(cs.height / 2);
        auto [lo, hi] = litColumns(int(k * float(240 - half)), int(k * float(240 + half)), 0, int(800 * k));
        return Ink{float(lo) / k, float(hi + 1) / k, 400 - cs.width / 2, 400 + cs.width / 2};
    };
    const Ink one = inkAt(1);
    ASSERT_LT(one.first, one.last);
    for (float k : {1.875f, 2.f, 3.f}) {
        const Ink dense = inkAt(k);
        EXPECT_NEAR(dense.first, one.first, 0.75f) << k;
        EXPECT_NEAR(dense.last, one.last, 0.75f) << k;
        // A cut line has ink right up to the label's edges.
        EXPECT_GT(dense.first, dense.left + 0.25f) << k;
        EXPECT_LT(dense.last, dense.right - 0.25f) << k;
    }
}

class BMFontTest : public RenderTest {
protected:
    void SetUp() override
    {
        // Two glyphs: '1' a red 10 x 20 block, '2' a green 12 x 20 block.
        writePicture("digits.png", 32, 32, [](int x, int y) -> Color4B {
            if (y < 20 && x < 10) return kRed;
            if (y < 20 && x >= 10 && x < 22) return kGreen;
            return {0, 0, 0, 0};
        });
        writeFile("digits.fnt",
                  "info face=\"digits\" size=20 bold=0 italic=0 charset=\"\" unicode=1\n"
                  "common lineHeight=24 base=20 scaleW=32 scaleH=32 pages=1 packed=0\n"
                  "page id=0 file=\"digits.png\"\n"
                  "chars count=2\n"
                  "char id=49 x=0 y=0 width=10 height=20 xoffset=0 yoffset=2 xadvance=11 page=0 chnl=15\n"
                  "char id=50 x=10 y=0 width=12 height=20 xoffset=1 yoffset=2 xadvance=14 page=0 chnl=15\n"
                  "kernings count=1\n"
                  "kerning first=49 second=50 amount=-1\n");
    }
};

TEST_F(BMFontTest, GlyphsAdvanceAndLinesStack)
{
    Ref<LabelBMFont> l = LabelBMFont::create("12x1", "digits.fnt");  // 'x' is not in the font
    // 11 + (-1 kerning) + 14 + 11.
    EXPECT_EQ(l->getContentSize(), Size(35, 24));
    l->setAnchorPoint({0, 0});
    l->setPosition(100, 100);
    runNode(l);
    frame();
    // Glyph tops are 2 below the line top (124): rows 102..122.
    EXPECT_TRUE(near(at(105, 110), kRed));
    EXPECT_TRUE(near(at(116, 110), kGreen));  // 10 + 1 offset + ... the '2' starts at 110 + 1
    EXPECT_TRUE(near(at(130, 110), kRed));    // the last '1' at 124
    EXPECT_TRUE(near(at(105, 123), kBlack));
    l->setString("1\n1");
    EXPECT_EQ(l->getContentSize(), Size(11, 48));
}

TEST_F(BMFontTest, MissingOrMalformedFontIsLoggedAndEmpty)
{
    Ref<LabelBMFont> missing = LabelBMFont::create("12", "nofont.fnt");
    EXPECT_TRUE(logContains("nofont.fnt"));
    EXPECT_EQ(missing->getContentSize(), Size());
    writeFile("bad.fnt", "char id=49 x=0\n");
    Ref<LabelBMFont> bad = LabelBMFont::create("12", "bad.fnt");
    EXPECT_TRUE(logContains("malformed bitmap font \"bad.fnt\""));
    runNode(bad);
    frame();  // draws nothing, no crash
}

}  // namespace
}  // namespace kf::test
