// Every asset name the game's code asks for exists in the generated set (or
// among the authored assets). Names are found as string literals in game/;
// "%d" families are expanded over the ranges the generated set declares.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "AssetScan.h"
#include "engine/render/SpriteFrame.h"

namespace fs = std::filesystem;
using namespace assetscan;

namespace {

// An unreadable file reads as empty and would simply contribute no names or frames.
std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(AssetScanTest, FindsAssetLiteralsOutsideComments)
{
    struct Case {
        const char* source;
        std::vector<std::string> names;
    };
    // Each case pins one rule of the scanner: comments are skipped, text with spaces is refused, a
    // quoted quote character opens nothing, escapes are resolved, raw strings work with a prefix
    // and delimiter, and a bare extension or folder is no name.
    const Case cases[] = {
        {R"(auto s = Sprite::create("castle1.png");)", {"castle1.png"}},
        {R"(// "commented.png" is not asked for
            load("b.plist"); /* "gone.jpg" */ play("soundnew/MapPing.ogg");)",
         {"b.plist", "soundnew/MapPing.ogg"}},
        {R"(fmt("enemy%d.ExportJson", k); log("no asset here"); x = "a b.png";)", {"enemy%d.ExportJson"}},
        {R"(char q = '"'; s = "num2.fnt"; t = "esc\"aped.png";)", {"num2.fnt", "esc\"aped.png"}},
        {"s = R\"(raw.png)\"; u = LR\"x(wide.mp3)x\";", {"raw.png", "wide.mp3"}},
        {R"(".png" "soundnew/")", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(assetLiterals(c.source), c.names) << c.source;
}

TEST(AssetScanTest, ExpandsFamiliesOverDeclaredRanges)
{
    Families f = parseFamilies("boom4_%d.png 1-3\nheroT%d_%d.png 1-2 1-2\n");
    std::string problem;
    EXPECT_EQ(expandName("boom4_%d.png", f, problem), (std::vector<std::string>{"boom4_1.png", "boom4_2.png", "boom4_3.png"}));
    // Two conversions give every combination, 2 * 2 = 4 names, with the last number changing
    // fastest.
    EXPECT_EQ(expandName("heroT%d_%d.png", f, problem),
              (std::vector<std::string>{"heroT1_1.png", "heroT1_2.png", "heroT2_1.png", "heroT2_2.png"}));
    EXPECT_EQ(expandName("plain.png", f, problem), (std::vector<std::string>{"plain.png"}));
    // The length modifier is dropped before the lookup, so this finds the same three members as
    // "%d".
    EXPECT_EQ(expandName("boom4_%ld.png", f, problem).size(), 3u);
    // Successful calls leave the string alone, which lets one variable serve all the calls above.
    EXPECT_TRUE(problem.empty());
    EXPECT_TRUE(expandName("unknown%d.png", f, problem).empty());
    EXPECT_NE(problem.find("no range"), std::string::npos);
    // expandName sets the message but never clears it, so the old one must go before the next
    // failure can be observed.
    problem.clear();
    EXPECT_TRUE(expandName("name%s.png", f, problem).empty());
    EXPECT_FALSE(problem.empty());
}

TEST(AssetNamesTest, EveryNameTheGameAsksForExists)
{
    const fs::path generated = KF_GENERATED_ASSETS, authored = KF_SOURCE_ASSETS;
    const fs::path game = fs::path(KF_TEST_SOURCE_DIR) / ".." / "game";
    // Stops with one clear message; without the ranges, every family used in the code would be
    // reported separately.
    ASSERT_TRUE(fs::exists(generated / ".families")) << "the asset set has not been generated";
    Families families = parseFamilies(readAll(generated / ".families"));

    // Frames inside the generated atlases count as present too.
    std::set<std::string> frames;
    for (auto& entry : fs::directory_iterator(generated))
        if (entry.path().extension() == ".plist") {
            kf::AtlasInfo info = kf::parseFrameAtlas(readAll(entry.path()), entry.path().filename().string());
            for (auto& f : info.frames) frames.insert(f.name);
        }

    size_t checked = 0;
    std::vector<std::string> missing;
    for (auto& entry : fs::recursive_directory_iterator(game)) {
        auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        for (const std::string& literal : assetLiterals(readAll(entry.path()))) {
            // Declared inside the loop so that a message from one literal can't be blamed on the
            // next.
            std::string problem;
            std::vector<std::string> names = expandName(literal, families, problem);
            std::string where = fs::relative(entry.path(), game).string();
            // A family that can't be expanded counts as missing too, though it adds nothing to the
            // number checked.
            if (!problem.empty()) missing.push_back(where + ": " + problem);
            for (const std::string& name : names) {
                ++checked;
                // A name is present if any one of three places has it: a generated file, an
                // authored file or an atlas frame. Names such as "soundnew/MapPing.ogg" carry
                // their folder and resolve below either root.
                if (!fs::exists(generated / name) && !fs::exists(authored / name) && !frames.count(name))
                    missing.push_back(where + ": " + name);
            }
        }
    }
    // Failures are gathered over the whole tree first, so a single run lists every missing name
    // with the file that asks for it.
    std::string report;
    for (auto& m : missing) report += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << checked << " asset names are missing:" << report;
}

}  // namespace
