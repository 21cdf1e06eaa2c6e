// Frame atlases (".plist"): the packers' formats, rotated and trimmed
// frames drawn upright in place, standalone pictures as frames, and bad
// files rejected with their name in the log.
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"
#include "tests/engine/render/RenderFixture.h"

namespace kf::test {
namespace {

// Builds atlas XML in memory and checks it at two levels: as the data parseFrameAtlas returns, and
// as frames that SpriteFrameCache registers and sprites draw. One helper writes a frame's entry,
// the other wraps entries in a document with a format number and texture name. The fixture first
// writes sheet.png, whose colours let a drawing test tell by a single pixel which part of a frame
// landed where. The order matters there: the atlas is loaded before sprites are made by frame
// name, and frame() renders before at() reads pixels.
std::string plist(const std::string& frames, int format)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>frames</key><dict>)" +
           frames + R"(</dict><key>metadata</key><dict><key>format</key><integer>)" + std::to_string(format) +
           R"(</integer><key>textureFileName</key><string>sheet.png</string></dict></dict></plist>)";
}

// Writes one entry with format 2 keys. The size in rect is that of the upright picture even when
// rotated is true: "{{20,0},{20,10}}" with rotation means the sheet area 10 wide and 20 high at
// (20, 0). The strings go in unchecked, which lets the malformed cases pass broken rectangles
// through.
std::string frame2(const std::string& name, const char* rect, const char* offset, bool rotated, const char* source)
{
    return "<key>" + name + "</key><dict><key>frame</key><string>" + rect + "</string><key>offset</key><string>" +
           offset + "</string><key>rotated</key>" + (rotated ? "<true/>" : "<false/>") +
           "<key>sourceSize</key><string>" + source + "</string></dict>";
}

class AtlasTest : public RenderTest {
protected:
    void SetUp() override
    {
        // The sheet: at (0, 0) a 20 x 10 picture (left half red, right half
        // green); at (20, 0) the same picture stored a quarter turn clockwise
        // (10 wide, 20 high: red at the top, green below).
        writePicture("sheet.png", 64, 32, [](int x, int y) -> Color4B {
            if (x < 20 && y < 10) return x < 10 ? kRed : kGreen;
            // Turning the picture clockwise moves its left half to the top, so red fills rows 0 to
            // 9 and green rows 10 to 19.
            if (x >= 20 && x < 30 && y < 20) return y < 10 ? kRed : kGreen;
            return {0, 0, 0, 0};
        });
    }
};

TEST_F(AtlasTest, FormatsTwoAndThreeGiveTheSameFrames)
{
    std::string f2 = plist(frame2("a.png", "{{0,0},{20,10}}", "{0,0}", false, "{20,10}") +
                               frame2("b.png", "{{20,0},{20,10}}", "{2,-1}", true, "{30,20}"),
                           2);
    // Format 3 renames the keys (textureRect for frame, spriteOffset for offset) and adds aliases.
    // The values match f2, so one loop can check both.
    std::string f3 = plist(R"(<key>a.png</key><dict><key>aliases</key><array><string>alias.png</string></array>
<key>spriteOffset</key><string>{0,0}</string><key>spriteSize</key><string>{20,10}</string>
<key>spriteSourceSize</key><string>{20,10}</string><key>textureRect</key><string>{{0,0},{20,10}}</string>
<key>textureRotated</key><false/></dict>
<key>b.png</key><dict><key>aliases</key><array/><key>spriteOffset</key><string>{2,-1}</string>
<key>spriteSize</key><string>{20,10}</string><key>spriteSourceSize</key><string>{30,20}</string>
<key>textureRect</key><string>{{20,0},{20,10}}</string><key>textureRotated</key><true/></dict>)",
                           3);
    for (const std::string& text : {f2, f3}) {
        AtlasInfo info = parseFrameAtlas(text, "t.plist");
        ASSERT_TRUE(info.ok);
        // Must be an ASSERT: the checks below index frames[1], which would be out of range in a
        // shorter list.
        ASSERT_EQ(info.frames.size(), 2u);
        EXPECT_EQ(info.textureFileName, "sheet.png");
        EXPECT_EQ(info.frames[1].name, "b.png");
        EXPECT_EQ(info.frames[1].rect, Rect(20, 0, 20, 10));
        EXPECT_TRUE(info.frames[1].rotated);
        EXPECT_EQ(info.frames[1].offset, Vec2(2, -1));
        EXPECT_EQ(info.frames[1].sourceSize, Size(30, 20));
    }
    // Checked outside the loop because only the format 3 text carries aliases.
    EXPECT_EQ(parseFrameAtlas(f3, "t.plist").frames[0].aliases, std::vector<std::string>{"alias.png"});
}

TEST_F(AtlasTest, RotatedAndTrimmedFramesDrawUprightInTheirSourceBox)
{
    writeFile("sheet.plist", plist(frame2("flat.png", "{{0,0},{20,10}}", "{0,0}", false, "{20,10}") +
                                       frame2("turned.png", "{{20,0},{20,10}}", "{5,0}", true, "{30,10}"),
                                   2));
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist");
    // Stops here if loading failed, since a sprite made from an unknown name is a placeholder
    // rather than null and would only fail later, less clearly.
    ASSERT_TRUE(SpriteFrameCache::getInstance()->hasAtlasFrame("turned.png"));

    Ref<Scene> scene = Scene::create();
    Ref<Sprite> flat = Sprite::createWithSpriteFrameName("flat.png");
    flat->setAnchorPoint({0, 0});
    flat->setPosition(100, 100);
    scene->addChild(flat);
    Ref<Sprite> turned = Sprite::createWithSpriteFrameName("turned.png");
    EXPECT_EQ(turned->getContentSize(), Size(30, 10));  // the source size
    turned->setAnchorPoint({0, 0});
    turned->setPosition(100, 200);
    scene->addChild(turned);
    runScene(scene);
    frame();
    // The unrotated frame covers x 100 to 120 and changes colour at 110, so these two points fall
    // one in each half.
    EXPECT_TRUE(near(at(102, 105), kRed));
    EXPECT_TRUE(near(at(117, 105), kGreen));
    // The trimmed 20-wide picture sits 5 + 5 points into its 30-wide box.
    EXPECT_TRUE(near(at(104, 205), kBlack));
    // The picture starts at 100 + (30 - 20) / 2 + 5 = 110 and ends at 130, turning green at 120.
    // Red at 112 and green at 127 therefore prove both the offset and the turn back upright.
    EXPECT_TRUE(near(at(112, 205), kRed)) << at(112, 205);
    EXPECT_TRUE(near(at(127, 205), kGreen)) << at(127, 205);
}

TEST_F(AtlasTest, StandalonePictureIsFoundAsAFrame)
{
    writeSolid("single.png", 12, 8, kBlue);
    // No atlas is loaded here, so the name can only resolve to the picture file, and the frame's
    // rectangle is the whole picture.
    SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrame("single.png");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getRect(), Rect(0, 0, 12, 8));
    // With neither a frame nor a file of that name the lookup gives null, so callers of
    // getSpriteFrame must check, unlike those creating a sprite by name.
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrame("absent.png"), nullptr);
}

TEST_F(AtlasTest, MissingFrameNameLogsAndShowsThePlaceholder)
{
    Ref<Sprite> s = Sprite::createWithSpriteFrameName("nowhere.png");
    ASSERT_TRUE(s);
    EXPECT_TRUE(logContains("nowhere.png"));
    EXPECT_EQ(s->getContentSize(), Size(TextureCache::kPlaceholderSize, TextureCache::kPlaceholderSize));
}

TEST_F(AtlasTest, MalformedAtlasesAreLoggedWithTheirNameAndGiveNoFrames)
{
    // Placed before the bad entry in several cases, so an empty result shows that one bad frame
    // rejects the whole atlas instead of just being skipped.
    const std::string good = frame2("ok.png", "{{0,0},{20,10}}", "{0,0}", false, "{20,10}");
    const std::string cases[] = {
        "",
        "not xml at all",
        "<plist><dict><key>frames</key></dict></plist>",                                     // no frames dict
        plist(good + frame2("bad.png", "{{0,0},{20}}", "{0,0}", false, "{20,10}"), 2),        // short rectangle
        plist(good + frame2("bad.png", "{{0,0},{-5,10}}", "{0,0}", false, "{20,10}"), 2),     // negative size
        plist(good + frame2("bad.png", "{{0,0},{nan,10}}", "{0,0}", false, "{20,10}"), 2),    // not a number
        plist(good + "<key>bad.png</key><string>x</string>", 2),                              // not a dict
        plist(good, 7),                                                                        // unknown format
        plist(good, 2).substr(0, 200),                                                        // cut short
    };
    for (const std::string& text : cases) {
        // Every case logs under the same file name, so without clearing, an earlier case's message
        // would satisfy the check.
        clearLog();
        AtlasInfo info = parseFrameAtlas(text, "broken.plist");
        EXPECT_FALSE(info.ok) << text;
        EXPECT_TRUE(info.frames.empty()) << text;
        EXPECT_TRUE(logContains("broken.plist")) << text;
    }
    // Index 3 is the short rectangle case, which also holds the valid ok.png; keep the index in
    // step if cases are added above it. The cache must not register even that valid frame.
    writeFile("broken.plist", cases[3]);
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("broken.plist");
    EXPECT_FALSE(SpriteFrameCache::getInstance()->hasAtlasFrame("ok.png"));
}

TEST_F(AtlasTest, FrameAnimationShowsEachFrame)
{
    // The two frames split the upright picture into its red and green halves, both 10 x 10, so
    // swapping them changes the colour but not the size.
    writeFile("sheet.plist", plist(frame2("f1.png", "{{0,0},{10,10}}", "{0,0}", false, "{10,10}") +
                                       frame2("f2.png", "{{10,0},{10,10}}", "{0,0}", false, "{10,10}"),
                                   2));
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    cache->addSpriteFramesWithFile("sheet.plist");
    Ref<Sprite> s = Sprite::createWithSpriteFrameName("f1.png");
    s->setAnchorPoint({0, 0});
    s->setPosition(50, 50);
    runNode(s);
    frame();
    EXPECT_TRUE(near(at(55, 55), kRed));
    s->setAnimationFrame(cache->getSpriteFrame("f2.png"));
    EXPECT_TRUE(s->isFrameDisplayed(cache->getSpriteFrame("f2.png")));
    // Compares pointers, so repeated lookups of one name must return the same frame object.
    EXPECT_EQ(s->getAnimationFrame(), cache->getSpriteFrame("f2.png"));
    // The new frame reaches the pixels only when drawn again; until then at() would still read the
    // red one.
    frame();
    EXPECT_TRUE(near(at(55, 55), kGreen));
}

}  // namespace
}  // namespace kf::test
