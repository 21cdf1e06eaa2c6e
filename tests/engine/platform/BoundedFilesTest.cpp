// Bounded reads that tell a missing file from one that cannot be read, the
// lock of a folder, and crash-safe writes on the background writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/platform/BackgroundWriter.h"
#include "engine/platform/FileLock.h"
#include "engine/platform/FileUtils.h"
#include "tests/support/Harness.h"

namespace fs = std::filesystem;

namespace {

class BoundedFiles : public kf::test::SceneTest {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kf_bounded_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
    }
    void TearDown() override
    {
        // Writes still queued for this folder have to finish before it is removed, or the writer
        // would be working on paths that are disappearing.
        kf::BackgroundWriter::getInstance()->flush();
        fs::remove_all(root_);
        SceneTest::TearDown();
    }
    std::string path(const std::string& name) const { return root_ + "/" + name; }
    void put(const std::string& name, const std::string& data)
    {
        std::ofstream(path(name), std::ios::binary) << data;
    }
    // Reads through a plain stream, so the writer's result is checked independently of FileUtils.
    // A missing file gives "".
    static std::string read(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string root_;
};

TEST_F(BoundedFiles, ReadsTellWhatTheyFound)
{
    using S = kf::FileRead::Status;
    using K = kf::FileUtils::Keep;
    put("small", "abcdef");
    put("big", "0123456789");
    fs::create_directories(path("folder"));
    struct Case {
        const char* name;
        K keep;
        S status;
        const char* data;
    };
    // The limit is 6 bytes. "small" has exactly 6 and is Ok, so the limit is inclusive. "big" has
    // 10 and is TooLarge in each mode; Keep only decides what comes back: nothing, the first six
    // bytes or the last six.
    const Case cases[] = {
        {"small", K::Nothing, S::Ok, "abcdef"},  {"big", K::Nothing, S::TooLarge, ""},
        {"big", K::Head, S::TooLarge, "012345"}, {"big", K::Tail, S::TooLarge, "456789"},
        {"missing", K::Nothing, S::Missing, ""}, {"folder", K::Head, S::Unreadable, ""},
    };
    for (const auto& c : cases) {
        kf::FileRead r = kf::FileUtils::readFileLimited(path(c.name), 6, c.keep);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.data, c.data) << c.name;
        if (c.status == S::Unreadable) {
            EXPECT_FALSE(r.error.empty());
        }
    }
}

TEST_F(BoundedFiles, OneHolderOfALockAtATime)
{
    kf::FileLock::Result r;
    std::unique_ptr<kf::FileLock> first = kf::FileLock::tryLock(path("x.lock"), r);
    ASSERT_EQ(r, kf::FileLock::Result::Locked);
    // The second attempt comes from the same process and must still be refused, so the lock also
    // excludes holders within one program.
    EXPECT_EQ(kf::FileLock::tryLock(path("x.lock"), r), nullptr);
    EXPECT_EQ(r, kf::FileLock::Result::Busy);
    first.reset();
    // The lock returned here is a temporary, released at the end of the statement; nothing holds
    // x.lock afterwards.
    EXPECT_NE(kf::FileLock::tryLock(path("x.lock"), r), nullptr);
    EXPECT_EQ(r, kf::FileLock::Result::Locked);
    std::string error;
    // A lock file that cannot be created is Failed, not Busy, so a caller can tell a bad folder
    // from another holder.
    EXPECT_EQ(kf::FileLock::tryLock(path("no/such/folder/x.lock"), r, &error), nullptr);
    EXPECT_EQ(r, kf::FileLock::Result::Failed);
    EXPECT_FALSE(error.empty());
}

TEST_F(BoundedFiles, BackgroundWriterKeepsTheNewestTextAndReportsFailuresOnTheGameThread)
{
    kf::BackgroundWriter* w = kf::BackgroundWriter::getInstance();
    // Work queued earlier is finished first, so that it is not counted in the difference from
    // before.
    w->flush();
    unsigned long before = w->writesDone();
    // Each text ends in its own index because the letters repeat every 26 rounds. The last has i =
    // 199, and 199 % 26 = 17, so the file must hold 10000 times 'r' followed by "199".
    for (int i = 0; i < 200; ++i)
        w->writeLater(path("store"), std::string(10000, char('a' + i % 26)) + std::to_string(i));
    w->flush();
    EXPECT_EQ(read(path("store")), std::string(10000, char('a' + 199 % 26)) + "199");
    // Only an upper bound: a text replaced by a newer one for the same path need not reach the
    // disk.
    EXPECT_LE(w->writesDone() - before, 200u);
    for (const auto& e : fs::directory_iterator(root_))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

    w->writeLater(path("no/such/folder/store"), "x");
    w->flush();
    EXPECT_FALSE(logContains("cannot write"));  // not from the writer's thread
    // flush has already waited for the failed write, so the message appears because of this step
    // and not because more time passed.
    step();
    EXPECT_TRUE(logContains("cannot write " + path("no/such/folder/store")));
}

}  // namespace
