// The launch checks the configuration first: a file that the checker does
// not accept (missing, short, a broken field) runs no scene at all, and the
// log says why.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/platform/FileUtils.h"
#include "game/app/AppDelegate.h"
#include "tests/support/Harness.h"

namespace {

class LaunchConfig : public kf::test::SceneTest {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kf-launch-XXXXXX";
        dir_ = mkdtemp(tmpl);
        kf::FileUtils* files = kf::FileUtils::getInstance();
        savedPaths_ = files->getSearchPaths();
        // Pictures from the asset set; the configuration from the test's folder.
        files->setSearchPaths({dir_, KF_GENERATED_ASSETS});
        std::ifstream in(std::string(KF_SOURCE_ASSETS) + "/globalconfig.qel", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        shipped_ = ss.str();
    }
    void TearDown() override
    {
        kf::FileUtils::getInstance()->setSearchPaths(savedPaths_);
        std::filesystem::remove_all(dir_);
        SceneTest::TearDown();
    }
    void writeConfig(const std::string& text)
    {
        std::ofstream(dir_ + "/globalconfig.qel", std::ios::binary) << text;
    }

    std::string dir_, shipped_;
    std::vector<std::string> savedPaths_;
};

TEST_F(LaunchConfig, OnlyAConfigurationTheCheckerAcceptsStartsTheGame)
{
    // The shipped file with the bone knight's hit points (field 6) made a
    // word, whatever the balancing gives them.
    std::string broken = shipped_;
    size_t field = broken.find("4,Bone Knight,");
    ASSERT_NE(field, std::string::npos);
    for (int f = 0; f < 6; ++f) field = broken.find(',', field) + 1;
    broken.replace(field, broken.find(',', field) - field, "lots");
    struct Case {
        const char* what;
        std::string text;  // empty: no file
        const char* logged;
    };
    const Case cases[] = {
        {"no file", "", "is missing or cannot be read"},
        {"too short", shipped_.substr(0, shipped_.find(";\n#10 not read")),
         "has 10 sections, the game needs 19"},
        {"a field the game reads as a number", broken, "row 4 field 6 \"lots\" is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir_ + "/globalconfig.qel");
        if (!c.text.empty()) writeConfig(c.text);
        endScene();
        clearLog();
        EXPECT_FALSE(AppDelegate::getInstance()->applicationDidFinishLaunching());
        advance(4);
        EXPECT_EQ(getRunningScene(), nullptr);
        EXPECT_TRUE(logContains(c.logged));
        EXPECT_TRUE(logContains("the game cannot start: no scene is run"));
    }
    writeConfig(shipped_);
    endScene();
    EXPECT_TRUE(AppDelegate::getInstance()->applicationDidFinishLaunching());
    ASSERT_NE(getRunningScene(), nullptr);
    EXPECT_FALSE(getRunningScene()->getChildren().empty());
}

}  // namespace
