// Damaged and hostile pictures and bitmap fonts: a picture's size is read
// from its header before anything is decoded, and pictures too large, or
// whose size cannot be read, become the logged placeholder; a bitmap font
// cut short is logged and shows the characters it still has.
#include <SDL_image.h>

#include <cstdint>

#include "engine/render/LabelBMFont.h"
#include "tests/engine/render/RenderFixture.h"

namespace kf::test {
namespace {

// The whole file ("" when it cannot be read).
std::string fileBytes(const std::string& path)
{
    return kf::FileUtils::getInstance()->getFileData(path);
}

uint32_t crc32(const std::string& bytes)
{
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

std::string be32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string pngChunk(const std::string& type, const std::string& data)
{
    return be32(uint32_t(data.size())) + type + data + be32(crc32(type + data));
}

// A 74-byte PNG, valid up to its pixels, whose header claims w x h.
std::string pngClaiming(uint32_t w, uint32_t h)
{
    std::string ihdr = be32(w) + be32(h) + std::string("\x08\x06\x00\x00\x00", 5);
    std::string png =
        std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) +
        pngChunk("IDAT",
                 std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00", 17)) +
        pngChunk("IEND", "");
    return png;
}

// A JPEG whose first frame header (after an APP0 segment) says w x h.
std::string jpegClaiming(uint16_t w, uint16_t h)
{
    std::string app0 = std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    std::string sof = std::string("\xFF\xC0\x00\x11\x08", 5) + char(h >> 8) + char(h) + char(w >> 8) +
                      char(w) + std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    return std::string("\xFF\xD8", 2) + app0 + sof + std::string("\xFF\xD9", 2);
}

std::string bmpHeader(int32_t w, int32_t h)
{
    std::string b(54, '\0');
    b[0] = 'B', b[1] = 'M';
    for (int i = 0; i < 4; ++i) {
        b[18 + i] = char(uint32_t(w) >> (8 * i));
        b[22 + i] = char(uint32_t(h) >> (8 * i));
    }
    return b;
}

}  // namespace

class DamagedAssets : public RenderTest {};

TEST_F(DamagedAssets, PictureSizeComesFromTheHeader)
{
    writeSolid("small.png", 3, 2, {255, 0, 0, 255});
    std::string png = fileBytes((dir_ / "small.png").string());
    std::string jpgPath = std::string(KF_GENERATED_ASSETS) + "/bg.jpg";
    std::string jpg = fileBytes(jpgPath);
    ASSERT_FALSE(jpg.empty()) << jpgPath;
    SDL_Surface* decoded = IMG_Load(jpgPath.c_str());
    ASSERT_NE(decoded, nullptr);
    const long long jw = decoded->w, jh = decoded->h;
    SDL_FreeSurface(decoded);

    struct Case {
        const char* what;
        std::string bytes;
        bool readable;
        long long w, h;
    };
    const Case cases[] = {
        {"PNG", png, true, 3, 2},
        {"PNG claiming 60000 x 60000", pngClaiming(60000, 60000), true, 60000, 60000},
        {"PNG cut in its header", png.substr(0, 20), false, 0, 0},
        {"JPEG of the asset set", jpg, true, jw, jh},
        {"JPEG claiming 65000 x 65000", jpegClaiming(65000, 65000), true, 65000, 65000},
        {"JPEG without a frame header", std::string("\xFF\xD8\xFF\xD9", 4), false, 0, 0},
        {"BMP", bmpHeader(2, 3), true, 2, 3},
        {"BMP stored top down", bmpHeader(2, -3), true, 2, 3},
        {"GIF", "GIF89a\x10\x00\x10\x00", false, 0, 0},
        {"text", "not a picture", false, 0, 0},
        {"empty", "", false, 0, 0},
    };
    for (const auto& c : cases) {
        std::optional<PictureSize> size = pictureSizeFromHeader(c.bytes);
        ASSERT_EQ(size.has_value(), c.readable) << c.what;
        if (!size) continue;
        EXPECT_EQ(size->width, c.w) << c.what;
        EXPECT_EQ(size->height, c.h) << c.what;
    }
}

TEST_F(DamagedAssets, HugeOrUnreadablePicturesBecomeTheLoggedPlaceholder)
{
    writeFile("bomb.png", pngClaiming(60000, 60000));
    ASSERT_EQ(pngClaiming(60000, 60000).size(), 74u);
    writeFile("wide.png", pngClaiming(8193, 1));
    writeFile("bomb.jpg", jpegClaiming(65000, 65000));
    writeFile("notes.png", "GIF89a: not what the name says");
    // The start of a JPEG, as far as its header goes, with a drawing behind
    // it: only the JPEG decoder may read it (SDL_image's typed loading tried
    // every reader that recognised the bytes, and its SVG reader drew this).
    writeFile("drawing.jpg", std::string("\xFF\xD8\xFF\xFF\xC1\x2E\xFF\xFF") + std::string(29, '\x02') +
                                 "\x2E\xFF\xFF" + std::string(115, '\x02') +
                                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                                 "<rect width=\"16\" height=\"16\" fill=\"red\"/></svg>");
    writeSolid("fine.png", 8, 8, {0, 255, 0, 255});
    struct Case {
        const char* name;
        const char* why;
    };
    const Case cases[] = {
        {"bomb.png", "refused: its header says 60000 x 60000 pixels (at most 8192 on a side)"},
        {"wide.png", "refused: its header says 8193 x 1 pixels"},
        {"bomb.jpg", "refused: its header says 65000 x 65000 pixels"},
        {"notes.png", "not a PNG, JPEG or BMP file with a whole header"},
        {"drawing.jpg", "cannot decode picture \""},
    };
    for (const auto& c : cases) {
        clearLog();
        Ref<Texture> t = TextureCache::getInstance()->addImage(c.name);
        ASSERT_TRUE(t) << c.name;
        EXPECT_TRUE(t->isPlaceholder()) << c.name;
        EXPECT_EQ(t->getPixelsWide(), TextureCache::kPlaceholderSize) << c.name;
        EXPECT_TRUE(logContains(c.why)) << c.name;
        EXPECT_TRUE(logContains(std::string("picture not found: \"") + c.name)) << c.name;
    }
    Ref<Texture> fine = TextureCache::getInstance()->addImage("fine.png");
    EXPECT_FALSE(fine->isPlaceholder());
    EXPECT_EQ(fine->getPixelsWide(), 8);
}

// A font file cut short keeps the characters it still has, and says so.
TEST_F(DamagedAssets, BitmapFontCutShortIsLoggedAndShowsWhatItHas)
{
    std::string fnt = fileBytes(std::string(KF_GENERATED_ASSETS) + "/num1.fnt");
    std::string page = fileBytes(std::string(KF_GENERATED_ASSETS) + "/num1.png");
    ASSERT_FALSE(fnt.empty());
    writeFile("num1.png", page);
    writeFile("whole.fnt", fnt);
    // Cut in the middle of a character line, half-way through the file.
    size_t half = fnt.find("char id=", fnt.size() / 2);
    ASSERT_NE(half, std::string::npos);
    writeFile("cut.fnt", fnt.substr(0, half + 20));

    Ref<LabelBMFont> whole = LabelBMFont::create("0123", "whole.fnt");
    EXPECT_FALSE(logContains("damaged bitmap font"));
    Ref<LabelBMFont> cut = LabelBMFont::create("0", "cut.fnt");
    EXPECT_TRUE(logContains("damaged bitmap font \"cut.fnt\""));
    EXPECT_TRUE(logContains("of 19 characters"));
    EXPECT_TRUE(logContains("1 broken lines"));
    EXPECT_GT(cut->getContentSize().width, 0);  // '0' comes early in the file

    // Numbers past their type are broken lines, never converted.
    clearLog();
    BMFont odd = parseBMFont(
        "common lineHeight=20 pages=1\npage id=0 file=\"a.png\"\n"
        "page id=99999999999 file=\"b.png\"\n"
        "char id=49 x=0 y=0 width=1e999 height=5 xadvance=3\n"
        "char id=50 x=0 y=0 width=4 height=5 xadvance=3 page=1e30\n"
        "kerning first=49 second=4294967296 amount=1\n",
        "odd.fnt");
    EXPECT_TRUE(odd.ok);
    EXPECT_EQ(odd.pages.size(), 1u);
    EXPECT_EQ(odd.glyphs.size(), 1u);
    EXPECT_TRUE(odd.kerning.empty());
    EXPECT_TRUE(logContains("damaged bitmap font \"odd.fnt\""));
}

}  // namespace kf::test
