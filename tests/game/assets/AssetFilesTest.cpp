// The generated files are usable by the engine: pictures decode, frame
// atlases hold the frames their batches take, the number fonts have their
// characters, armatures have the movements the battle plays and a monster's
// size, and the sounds load in the mixer.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "AssetScan.h"
#include "engine/media/Armature.h"
#include "engine/media/ArmatureData.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/LabelBMFont.h"
#include "engine/render/SpriteFrame.h"

namespace fs = std::filesystem;

namespace {

// The macro has to come from the build; the tests below resolve their files against this one
// directory.
const fs::path kAssets = KF_GENERATED_ASSETS;

// Binary mode keeps the bytes exactly as stored, which the signature checks below depend on. A
// file that can't be opened gives an empty string, so the failure appears in the caller's own
// check.
std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Lets a unique_ptr own a surface, so pictures are released even when an ASSERT leaves a test
// early.
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// The result is null when the picture can't be read or decoded, so callers assert on it before
// touching its size.
SurfacePtr load(const fs::path& p) { return SurfacePtr(IMG_Load(p.string().c_str())); }

// Turns one family into its concrete file names, reading the declared ranges afresh on each call.
// A name without a conversion, such as "frozen.png", comes back as itself. A problem is recorded
// as a non-fatal failure and gives an empty list, so the caller's loop does nothing but the test
// still fails.
std::vector<std::string> expand(const std::string& family)
{
    std::string problem;
    auto families = assetscan::parseFamilies(readAll(kAssets / ".families"));
    auto names = assetscan::expandName(family, families, problem);
    EXPECT_TRUE(problem.empty()) << problem;
    return names;
}

TEST(AssetFilesTest, EveryPictureDecodesAndJpegNamesHoldJpegs)
{
    size_t pictures = 0;
    for (auto& entry : fs::recursive_directory_iterator(kAssets)) {
        auto ext = entry.path().extension();
        if (ext != ".png" && ext != ".jpg") continue;
        ++pictures;
        SurfacePtr s = load(entry.path());
        ASSERT_TRUE(s) << entry.path() << ": " << IMG_GetError();
        EXPECT_GT(s->w, 0);
        EXPECT_GT(s->h, 0);
        // Decoding alone can't prove the format, because IMG_Load recognises PNG and JPEG by
        // content and not by extension. The leading bytes show whether the name tells the truth.
        std::string head = readAll(entry.path()).substr(0, 4);
        if (ext == ".jpg")
            EXPECT_EQ(head.substr(0, 2), "\xFF\xD8") << entry.path() << " is not a JPEG";
        else
            EXPECT_EQ(head, "\x89PNG") << entry.path();
    }
    // Without a lower bound, an empty or half-filled directory would pass, since the loop would
    // have little or nothing to check.
    EXPECT_GT(pictures, 300u);
}

TEST(AssetFilesTest, AtlasesHoldTheFramesTheirBatchesTake)
{
    // Ties an atlas description to the page it must name and to the frame families that have to be
    // found in it.
    struct Sheet {
        const char* plist;
        const char* texture;
        std::vector<std::string> families;
    };
    const Sheet sheets[] = {
        {"b.plist", "b.png",
         {"bullet%d_1.png", "bullet1_%d.png", "boom1_%d.png", "boom2_1.png", "boom4_%d.png", "slow%d.png", "xuanyun%d.png"}},
        {"magic.plist", "magic.png",
         {"burn%d.png", "frozen.png", "lightning%d.png", "lq%d.png", "moonlight%d.png", "fire.png", "fire%d.png", "ice.png",
          "ice%d.png", "huokeng%d.png"}},
        {"huo.plist", "huo.png", {"huo%d.png"}},
        {"bing.plist", "bing.png", {"bing%d.png"}},
        {"shawang.plist", "shawang.png", {"dizhen%d.png", "bowen.png"}},
    };
    for (const Sheet& sheet : sheets) {
        kf::AtlasInfo info = kf::parseFrameAtlas(readAll(kAssets / sheet.plist), sheet.plist);
        ASSERT_TRUE(info.ok) << sheet.plist;
        EXPECT_EQ(info.textureFileName, sheet.texture);
        SurfacePtr page = load(kAssets / sheet.texture);
        ASSERT_TRUE(page) << sheet.texture;
        // Indexed by name for the lookups below; if a name occurred twice, the later rectangle
        // would replace the earlier one.
        std::map<std::string, kf::Rect> frames;
        for (auto& f : info.frames) {
            frames[f.name] = f.rect;
            // Frames have to be stored upright, because their width and height are compared
            // directly with the loose picture further down.
            EXPECT_FALSE(f.rotated);
            EXPECT_GE(f.rect.minX(), 0);
            EXPECT_GE(f.rect.minY(), 0);
            // A rectangle reaching past the page would take in pixels that don't exist, so both
            // far edges are held to the decoded page size.
            EXPECT_LE(f.rect.maxX(), page->w) << f.name;
            EXPECT_LE(f.rect.maxY(), page->h) << f.name;
        }
        for (const std::string& family : sheet.families)
            for (const std::string& name : expand(family)) {
                auto it = frames.find(name);
                ASSERT_NE(it, frames.end()) << sheet.plist << " lacks " << name;
                // The loose copy of a frame is the same picture.
                SurfacePtr loose = load(kAssets / name);
                ASSERT_TRUE(loose) << name;
                EXPECT_EQ(float(loose->w), it->second.size.width) << name;
                EXPECT_EQ(float(loose->h), it->second.size.height) << name;
            }
    }
}

TEST(AssetFilesTest, NumberFontsHaveDigitsAndSignsInFourSizes)
{
    // Collects distinct line heights; two fonts of equal height would collapse into one entry and
    // fail the count at the end.
    std::set<float> heights;
    for (int i = 1; i <= 4; ++i) {
        std::string name = "num" + std::to_string(i) + ".fnt";
        kf::BMFont font = kf::parseBMFont(readAll(kAssets / name), name);
        ASSERT_TRUE(font.ok) << name;
        // Exactly one page is required because the glyph rectangles are measured against that
        // single picture below.
        ASSERT_EQ(font.pages.size(), 1u);
        SurfacePtr page = load(kAssets / font.pages.begin()->second);
        ASSERT_TRUE(page) << font.pages.begin()->second;
        for (char c : std::string("0123456789+-%/:x")) {
            auto g = font.glyphs.find(c);
            ASSERT_NE(g, font.glyphs.end()) << name << " lacks '" << c << "'";
            EXPECT_GT(g->second.rect.size.width, 0);
            EXPECT_GT(g->second.xAdvance, 0);
            EXPECT_LE(g->second.rect.maxX(), page->w);
            EXPECT_LE(g->second.rect.maxY(), page->h);
        }
        heights.insert(font.lineHeight);
    }
    EXPECT_EQ(heights.size(), 4u) << "the four fonts should differ in size";
}

TEST(AssetFilesTest, ArmaturesHaveTheBattleMovementsAndMonsterSizes)
{
    // The armature manager is handed bare file names below, so the search path must be set before
    // the first load.
    kf::FileUtils::getInstance()->setSearchPaths({kAssets.string()});
    // One armature with the movements that must repeat and those that must play through once and
    // stop.
    struct Expect {
        std::string name;
        std::vector<std::string> loops, once;
    };
    std::vector<Expect> all;
    // The part before the first dot is the armature's name, so "enemy3.ExportJson" is expected to
    // define "enemy3".
    for (const std::string& n : expand("enemy%d.ExportJson"))
        all.push_back({n.substr(0, n.find('.')), {"walk"}, {"attack", "die", "rebirth"}});
    all.push_back({"dijing1", {"walk", "xiuli"}, {}});
    std::set<std::pair<int, int>> looks;
    for (const Expect& e : all) {
        std::string file = e.name + ".ExportJson";
        kf::ExportJsonDocument doc;
        std::string error;
        // Parsing directly first gives a failure that carries the parser's error text; the
        // manager's load that follows reports only success or failure.
        ASSERT_TRUE(kf::parseExportJson(readAll(kAssets / file), doc, error)) << file << ": " << error;
        ASSERT_TRUE(kf::ArmatureDataManager::getInstance()->addArmatureFileInfo(file)) << file;
        kf::Ref<kf::Armature> a = kf::Armature::create(e.name);
        ASSERT_TRUE(a) << e.name;
        const kf::ArmatureData& data = a->getArmatureData();
        for (auto& m : e.loops) {
            ASSERT_TRUE(data.movement(m)) << e.name << " lacks " << m;
            EXPECT_TRUE(data.movement(m)->loop) << e.name << " " << m;
        }
        for (auto& m : e.once) {
            ASSERT_TRUE(data.movement(m)) << e.name << " lacks " << m;
            EXPECT_FALSE(data.movement(m)->loop) << e.name << " " << m;
        }
        // Every display is a frame of the armature's atlas.
        for (auto& bone : data.bones)
            for (auto& d : bone.displays)
                EXPECT_TRUE(kf::SpriteFrameCache::getInstance()->hasAtlasFrame(d.frameName))
                    << e.name << ": " << d.frameName;
        // This armature isn't a monster, so the height, centring and build checks don't apply to
        // it.
        if (e.name == "dijing1") continue;
        // Monsters are shown at scale 0.75 and should stand 60 to 120 points
        // tall, centred on their position (feet half their height below).
        a->applyPose();
        kf::Rect box = a->getBoneBox();
        // At scale 0.75 the limits mean an unscaled box of 80 to 160: 80 * 0.75 = 60 and 160 *
        // 0.75 = 120.
        EXPECT_GE(box.size.height * 0.75f, 60) << e.name;
        EXPECT_LE(box.size.height * 0.75f, 120) << e.name;
        // The tolerance grows with the monster: a box 100 high may have its middle up to 20 away
        // from the origin.
        EXPECT_NEAR(box.midY(), 0, box.size.height * 0.2f) << e.name;
        // Sizes are cut to whole numbers, so two builds that differ only by a fraction can count
        // as the same look.
        looks.insert({int(box.size.width), int(box.size.height)});
    }
    EXPECT_EQ(looks.size(), 9u) << "the nine monster kinds should differ in build";
}

class SoundFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The audio subsystem must be up before the mixer opens its device. A fatal failure here
        // keeps the test body from running, though TearDown still runs.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
        ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16SYS, 1, 1024), 0) << Mix_GetError();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the device closes before the decoders and the audio subsystem
        // go away.
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};

TEST_F(SoundFilesTest, EffectsAreShortOggAndMusicIsMp3)
{
    size_t effects = 0, music = 0;
    for (auto& entry : fs::directory_iterator(kAssets / "soundnew")) {
        std::string path = entry.path().string();
        std::string head = readAll(entry.path()).substr(0, 4);
        if (entry.path().extension() == ".ogg") {
            ++effects;
            EXPECT_EQ(head, "OggS") << path;
            Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
            ASSERT_TRUE(chunk) << path << ": " << Mix_GetError();
            // The mixer converts a chunk to the output format on loading, so its length in bytes
            // gives its duration. The divisor matches the format requested in SetUp, 22050 mono
            // samples of 2 bytes a second: 44100 bytes are 1 second. Change the two together.
            double seconds = double(chunk->alen) / (22050.0 * 2);
            EXPECT_GT(seconds, 0.05) << path;
            EXPECT_LT(seconds, 3.0) << path;
            Mix_FreeChunk(chunk);
        } else if (entry.path().extension() == ".mp3") {
            ++music;
            // An MP3 may start with a tag or directly with a frame, so there is no single
            // signature to require. This rules out a renamed Ogg file, and the music type below
            // confirms the decoder's view.
            EXPECT_NE(head, "OggS") << path << " should be a real MP3";
            Mix_Music* m = Mix_LoadMUS(path.c_str());
            ASSERT_TRUE(m) << path << ": " << Mix_GetError();
            EXPECT_EQ(Mix_GetMusicType(m), MUS_MP3) << path;
            Mix_FreeMusic(m);
        }
    }
    EXPECT_EQ(effects, 39u);  // 41 effect numbers, two of which share a file
    EXPECT_EQ(music, 2u);
}

}  // namespace
