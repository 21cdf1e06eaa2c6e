// Search path, writable directory and whole-file reads and writes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/platform/FileUtils.h"

namespace fs = std::filesystem;

namespace {

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kf_fileutils_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        // FileUtils is one shared object, so its search paths are kept here and put back in
        // TearDown for the tests that follow.
        saved_ = fu()->getSearchPaths();
    }
    void TearDown() override
    {
        fu()->setSearchPaths(saved_);
        fs::remove_all(root_);
    }
    static kf::FileUtils* fu() { return kf::FileUtils::getInstance(); }
    // Creates the parent folders too, so a name such as "b/sub/deep.txt" needs no preparation.
    void put(const std::string& rel, const std::string& data)
    {
        fs::path p = fs::path(root_) / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << data;
    }
    std::string root_;
    std::vector<std::string> saved_;
};

TEST_F(FileUtilsTest, RelativeNamesComeFromTheFirstFolderThatHasThem)
{
    put("a/only_a.txt", "A");
    put("a/both.txt", "from a");
    put("b/both.txt", "from b");
    put("b/only_b.txt", "B");
    put("b/sub/deep.txt", "deep");
    // One folder is given without the final slash and one with it; the paths expected below have
    // exactly one in both cases.
    fu()->setSearchPaths({root_ + "/a", root_ + "/b/"});
    EXPECT_EQ(fu()->getSearchPaths()[0], root_ + "/a/");  // trailing '/' added

    struct Case {
        const char* name;
        std::string path;  // empty: not found
    };
    // both.txt exists in both folders and must come from a, the first in the list. The empty name
    // would otherwise join to the folder itself, which is no file either.
    const Case cases[] = {
        {"both.txt", root_ + "/a/both.txt"},
        {"only_a.txt", root_ + "/a/only_a.txt"},
        {"only_b.txt", root_ + "/b/only_b.txt"},
        {"sub/deep.txt", root_ + "/b/sub/deep.txt"},
        {"nowhere.txt", ""},
        {"", ""},
        {"sub", ""},  // a folder is not a file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fu()->fullPathForFilename(c.name), c.path);
        EXPECT_EQ(fu()->isFileExist(c.name), !c.path.empty());
    }
    EXPECT_EQ(fu()->getStringFromFile("both.txt"), "from a");

    // A folder put in front wins from then on.
    fu()->addSearchPath(root_ + "/b", true);
    // The same name was resolved to folder a just above, so this also shows that an earlier result
    // does not outlive a change of the search path.
    EXPECT_EQ(fu()->getStringFromFile("both.txt"), "from b");

    // Absolute names are used as they are.
    EXPECT_EQ(fu()->fullPathForFilename(root_ + "/a/both.txt"), root_ + "/a/both.txt");
    EXPECT_EQ(fu()->fullPathForFilename(root_ + "/a/nope.txt"), "");
}

TEST_F(FileUtilsTest, UnreadableFileYieldsNoBytesAndSaysSo)
{
    // The length 6 is given because the text contains a NUL: without it the string would end after
    // "a". The NUL and the "\r\n" must come back unchanged with either value of the second
    // argument.
    put("bin.dat", std::string("a\0b\r\nc", 6));
    fu()->setSearchPaths({root_});
    bool ok = false;
    EXPECT_EQ(fu()->getFileData("bin.dat", true, &ok), std::string("a\0b\r\nc", 6));
    EXPECT_TRUE(ok);
    EXPECT_EQ(fu()->getFileData("bin.dat", false, &ok), std::string("a\0b\r\nc", 6));
    EXPECT_TRUE(ok);

    EXPECT_EQ(fu()->getFileData("missing.dat", true, &ok), "");
    // ok was true from the read before, so false here means the failed call wrote it and did not
    // leave it alone.
    EXPECT_FALSE(ok);
    EXPECT_FALSE(fu()->readFile(root_ + "/missing.dat").has_value());
    // An empty file reads fine: empty, but ok.
    put("empty.txt", "");
    // The bytes are "" here as for the missing file; only the flag tells the two apart.
    EXPECT_EQ(fu()->getFileData("empty.txt", false, &ok), "");
    EXPECT_TRUE(ok);
    // A folder cannot be read.
    EXPECT_FALSE(fu()->readFile(root_).has_value());
}

TEST_F(FileUtilsTest, WritablePathEndsWithSlashAndIsCreated)
{
    std::string dir = root_ + "/nested/save";
    // Neither "nested" nor "save" exists yet, so setting the path has to create both levels.
    fu()->setWritablePath(dir);
    std::string w = fu()->getWritablePath();
    EXPECT_EQ(w, dir + "/");
    EXPECT_TRUE(fs::is_directory(dir));
    // "writable directory followed directly by name" is a usable path.
    EXPECT_TRUE(kf::FileUtils::writeStringToFile("x", w + "rec.qel"));
    EXPECT_EQ(fu()->getStringFromFile(w + "rec.qel"), "x");

    // A path that already ends in a slash must not get a second one.
    fu()->setWritablePath(dir + "/");
    EXPECT_EQ(fu()->getWritablePath(), dir + "/");
}

TEST_F(FileUtilsTest, AtomicWriteReplacesWholeAndLeavesNoTemporary)
{
    std::string path = root_ + "/rec.qel";
    EXPECT_TRUE(kf::FileUtils::writeFileAtomic(path, "first version, longer"));
    EXPECT_EQ(fu()->getStringFromFile(path), "first version, longer");
    // The new text is shorter than the old one, so bytes left over from the first version would
    // show up in the comparison.
    EXPECT_TRUE(kf::FileUtils::writeFileAtomic(path, "second"));
    EXPECT_EQ(fu()->getStringFromFile(path), "second");
    EXPECT_TRUE(kf::FileUtils::writeFileAtomic(path, ""));
    EXPECT_EQ(fu()->getStringFromFile(path), "");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits. A rename keeps the mode of the file it moves, so the
    // temporary's permissions matter for the final file.
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    size_t entries = 0;
    for (auto& e : fs::directory_iterator(root_)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);  // only rec.qel

    // A folder that does not exist: false, nothing created, nothing thrown.
    EXPECT_FALSE(kf::FileUtils::writeFileAtomic(root_ + "/no/such/dir/f", "x"));
    // The text comes first and the path second, the reverse of writeFileAtomic. Both are strings,
    // so the compiler would not catch a swap.
    EXPECT_FALSE(kf::FileUtils::writeStringToFile("x", root_ + "/no/such/dir/f"));
    EXPECT_FALSE(fs::exists(root_ + "/no"));
}

TEST_F(FileUtilsTest, FailedAtomicWriteKeepsTheOldFile)
{
    std::string path = root_ + "/rec.qel";
    ASSERT_TRUE(kf::FileUtils::writeFileAtomic(path, "old"));
    // A file-size limit makes the write of the new content fail half-way
    // (as a full disk would), for any user.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit return an
    // error that the function can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. 8 bytes lies
    // between the 3 of "old" and the 4096 of the new text.
    small.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit and the handler are restored, since the
    // limit applies to the whole process, including files the test program itself may write.
    bool wrote = kf::FileUtils::writeFileAtomic(path, std::string(4096, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(fu()->getStringFromFile(path), "old");
    size_t entries = 0;
    for (auto& e : fs::directory_iterator(root_)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);  // the temporary is gone
}

}  // namespace

namespace {

TEST(FileUtilsAtomic, FailedRenameRemovesItsTemporary)
{
    char tmpl[] = "/tmp/kf_fileutils_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    std::string root = tmpl;
    // The target is a folder holding a file: the final rename cannot replace it.
    fs::create_directories(root + "/rec.qel");
    std::ofstream(root + "/rec.qel/keep") << "k";
    // Here the content can be written in full and the last step fails, whereas in the file-size
    // test the writing itself failed.
    EXPECT_FALSE(kf::FileUtils::writeFileAtomic(root + "/rec.qel", "new"));
    EXPECT_TRUE(fs::is_directory(root + "/rec.qel"));
    size_t entries = 0;
    for (auto& e : fs::directory_iterator(root)) {
        (void)e;
        ++entries;
    }
    // The one entry is the folder rec.qel. The iterator does not descend, so "keep" is not
    // counted, and a leftover temporary would make it two.
    EXPECT_EQ(entries, 1u);
    fs::remove_all(root);
}

}  // namespace
