// What the game does with a save record it cannot trust: damaged records
// (with and without a whole backup), files that exist but cannot be read, a
// missing record beside its backup, values out of range, the temporary
// files of interrupted writes and a second instance on the same data
// directory.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <memory>

#include "engine/platform/FileLock.h"
#include "game/net/Platform.h"
#include "tests/game/state/StateFixture.h"

namespace {

// A platform that keeps the messages the game shows the player.
class MessagePlatform : public NonePlatform {
public:
    explicit MessagePlatform(std::vector<std::string>* shown) : shown_(shown) {}
    void showMessage(const std::string& text) override { shown_->push_back(text); }

private:
    std::vector<std::string>* shown_;
};

}  // namespace

class RecordRecovery : public StateFixture {
protected:
    void SetUp() override
    {
        StateFixture::SetUp();
        Platform::install(std::make_unique<MessagePlatform>(&shown_));
    }

    void TearDown() override
    {
        Platform::install(nullptr);
        StateFixture::TearDown();
    }

    // The text of a record: the default one changed by `change`. Made by a
    // loader of its own, away from the test's data directory.
    std::string recordWith(const std::function<void(Data&)>& change)
    {
        kf::FileUtils* files = kf::FileUtils::getInstance();
        std::string data = files->getWritablePath(), config = iniHelper::configFileName();
        files->setWritablePath(dir_ + "/scratch");
        iniHelper::setConfigFileName(dir_ + "/no-config.qel");
        Data::resetForTests();
        iniHelper::resetForTests();
        iniHelper::getInstance()->initSaveData(iniHelper::defaultSaveRecord());
        Data* d = Data::getInstance();
        change(*d);
        std::string text = d->saveRecordText();
        Data::resetForTests();
        iniHelper::resetForTests();
        files->setWritablePath(data);
        iniHelper::setConfigFileName(config);
        std::filesystem::remove_all(dir_ + "/scratch");
        return text;
    }

    // A fresh load, with the messages shown so far forgotten.
    Data* reload()
    {
        shown_.clear();
        return StateFixture::reload();
    }

    // The record that the damage tests damage: stage 13, coins 4000, tower 1
    // at level 3, a scroll in bag slot 0.
    std::string newerRecord()
    {
        return recordWith([](Data& d) {
            d.stage = 13;
            d.coins = 4000;
            d.towerLevels[1] = 3;
            d.bag[0] = {101, 2};
        });
    }

    size_t loggedCount(const std::string& part) const
    {
        size_t n = 0;
        for (const auto& l : logLines_) n += l.find(part) != std::string::npos;
        return n;
    }

    bool exists(const std::string& name) const { return std::filesystem::exists(dataPath(name)); }

    std::vector<std::string> shown_;
};

namespace {

// Damage to a whole record (stage 13, coins 4000, tower 1 at level 3, a
// scroll in bag slot 0), and what a game without a backup keeps of it.
struct Damage {
    const char* what;
    std::function<std::string(const std::string&)> damage;
    int stage, coins, tower1;
    std::vector<int> slot0;
};

std::string replaced(std::string s, const std::string& from, const std::string& to)
{
    size_t p = s.find(from);
    if (p != std::string::npos) s.replace(p, from.size(), to);
    return s;
}

const std::vector<Damage>& damages()
{
    static const std::vector<Damage> d = {
        {"cut short", [](const std::string& r) { return r.substr(0, 20); }, 13, 4000, 0, {-1, 0}},
        {"a digit turned into a letter",
         [](const std::string& r) { return replaced(r, "13,4000,", "1e,4000,"); },
         1,
         4000,
         3,
         {101, 2}},
        // '3' (0x33) with bit 6 flipped is 's'.
        {"a flipped bit in a level",
         [](const std::string& r) { return replaced(r, ",1|3|0|0|0|1|", ",1|s|0|0|0|1|"); },
         13,
         4000,
         0,
         {101, 2}},
        {"a field of NUL bytes",
         [](const std::string& r) { return replaced(r, "13,4000,", std::string("\0\0\0,4000,", 9)); },
         1,
         4000,
         3,
         {101, 2}},
        {"a number past int",
         [](const std::string& r) { return replaced(r, "13,4000,", "13,99999999999,"); },
         13,
         2500,
         3,
         {101, 2}},
        {"a letter in a bag slot",
         [](const std::string& r) { return replaced(r, "101|2", "1o1|2"); },
         13,
         4000,
         3,
         {-1, 0}},
        {"3 MB appended",
         [](const std::string& r) { return r + std::string(3u << 20, 'x'); },
         13,
         4000,
         3,
         {101, 2}},
    };
    return d;
}

}  // namespace

TEST_F(RecordRecovery, DamagedRecordUsesTheWholeBackupAndNeverCopiesTheDamage)
{
    const std::string good = recordWith([](Data& d) {
        d.stage = 12;
        d.coins = 3000;
    });
    const std::string newer = newerRecord();
    for (const auto& c : damages()) {
        std::string damaged = c.damage(newer);
        ASSERT_NE(damaged, newer) << c.what;
        std::filesystem::remove_all(dir_ + "/data");
        writeFile(dataPath("rec.qel"), damaged);
        writeFile(dataPath("rec.qel.bak"), good);
        Data* d = reload();
        EXPECT_EQ(d->stage, 12) << c.what;
        EXPECT_EQ(d->coins, 3000) << c.what;
        EXPECT_TRUE(logged("rec.qel is damaged")) << c.what;
        EXPECT_TRUE(logged("rec.qel.bak is whole")) << c.what;
        EXPECT_TRUE(d->pendingQueries.empty()) << c.what << ": a returning player is no first start";
        EXPECT_EQ(readFile(dataPath("rec.qel.damaged")).size(), damaged.size()) << c.what;
        for (const auto& l : logLines_)
            EXPECT_LT(l.size(), 2000u) << c.what << ": the log shows the file whole";

        d->coins = 5;
        ASSERT_TRUE(d->M2F());
        EXPECT_EQ(readFile(dataPath("rec.qel.bak")), good) << c.what;
        EXPECT_EQ(readFile(dataPath("rec.qel")).substr(0, 5), "12,5,") << c.what;
    }
}

TEST_F(RecordRecovery, DamagedRecordWithoutBackupKeepsWhatIsWholeAndDefaultsTheRest)
{
    const std::string newer = newerRecord();
    for (const auto& c : damages()) {
        std::string damaged = c.damage(newer);
        std::filesystem::remove_all(dir_ + "/data");
        writeFile(dataPath("rec.qel"), damaged);
        Data* d = reload();
        EXPECT_EQ(d->stage, c.stage) << c.what;
        EXPECT_EQ(d->coins, c.coins) << c.what;
        EXPECT_EQ(d->towerLevels[1], c.tower1) << c.what;
        EXPECT_EQ(d->bag[0], c.slot0) << c.what;
        EXPECT_EQ(d->bag.size(), 42u) << c.what;
        EXPECT_TRUE(logged("rec.qel.bak cannot be used")) << c.what;
        EXPECT_TRUE(d->pendingQueries.empty()) << c.what;

        // The first save makes no backup of the damaged text; the second
        // keeps the first.
        ASSERT_TRUE(d->M2F());
        EXPECT_FALSE(exists("rec.qel.bak")) << c.what;
        std::string first = readFile(dataPath("rec.qel"));
        EXPECT_TRUE(iniHelper::saveRecordProblems(first).empty()) << c.what;
        d->coins += 1;
        ASSERT_TRUE(d->M2F());
        EXPECT_EQ(readFile(dataPath("rec.qel.bak")), first) << c.what;
    }
}

TEST_F(RecordRecovery, MissingRecordBesideAWholeBackupIsAReturningPlayer)
{
    const std::string good = recordWith([](Data& d) { d.stage = 9; });
    writeFile(dataPath("rec.qel.bak"), good);
    Data* d = load();
    EXPECT_EQ(d->stage, 9);
    EXPECT_TRUE(d->pendingQueries.empty());  // no first-start report
    EXPECT_FALSE(d->savingOff());
    d->stage = 10;
    ASSERT_TRUE(d->M2F());
    EXPECT_EQ(readFile(dataPath("rec.qel.bak")), good);
    EXPECT_EQ(readFile(dataPath("rec.qel")).substr(0, 3), "10,");
}

// A file that is there but cannot be read (here a folder in its place; the
// tests may run as root, for whom permissions do not stop a read) is damage,
// never a new player, and is never replaced: the game plays on without
// saving and says so once.
TEST_F(RecordRecovery, RecordThatCannotBeReadIsNeverReplaced)
{
    const std::string good = recordWith([](Data& d) { d.stage = 6; });
    struct Case {
        const char* what;
        bool recordFolder, backupWhole, backupFolder;
        int stage;
    };
    const Case cases[] = {
        {"record unreadable, backup whole", true, true, false, 6},
        {"record unreadable, no backup", true, false, false, 1},
        {"no record, backup unreadable", false, false, true, 1},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(dir_ + "/data");
        std::filesystem::create_directories(dir_ + "/data");
        if (c.recordFolder) std::filesystem::create_directories(dataPath("rec.qel/inside"));
        if (c.backupWhole) writeFile(dataPath("rec.qel.bak"), good);
        if (c.backupFolder) std::filesystem::create_directories(dataPath("rec.qel.bak/inside"));
        Data* d = reload();
        EXPECT_EQ(d->stage, c.stage) << c.what;
        EXPECT_TRUE(d->pendingQueries.empty()) << c.what << ": not a first start";
        EXPECT_TRUE(d->savingOff()) << c.what;
        EXPECT_NE(d->savingOffReason().find("cannot be read"), std::string::npos) << d->savingOffReason();
        EXPECT_TRUE(logged("cannot be read")) << c.what;
        d->stage = 20;
        EXPECT_FALSE(d->M2F()) << c.what;
        EXPECT_FALSE(d->M2F()) << c.what;
        EXPECT_EQ(loggedCount("saving is off"), 1u) << c.what;
        ASSERT_EQ(shown_.size(), 1u) << c.what;
        EXPECT_EQ(shown_[0], d->savingOffReason());
        EXPECT_EQ(std::filesystem::is_directory(dataPath("rec.qel")), c.recordFolder) << c.what;
        EXPECT_EQ(exists("rec.qel"), c.recordFolder) << c.what;
        if (c.backupWhole) {
            EXPECT_EQ(readFile(dataPath("rec.qel.bak")), good) << c.what;
        }
        if (c.backupFolder) {
            EXPECT_TRUE(std::filesystem::is_directory(dataPath("rec.qel.bak")));
        }
    }
}

// Values no game could have saved are held within what the rules work with.
TEST_F(RecordRecovery, ValuesOutOfRangeAreHeldWithinTheirRanges)
{
    writeConfig(readFile(std::string(KF_SOURCE_ASSETS) + "/globalconfig.qel"));
    struct Case {
        const char* what;
        std::function<void(Data&)> set;
        std::function<void(const Data&)> check;
    };
    const Case cases[] = {
        {"stage near INT_MAX", [](Data& d) { d.stage = INT_MAX; },
         [](const Data& d) { EXPECT_EQ(d.stage, Data::kLastStage); }},
        {"stage below 1", [](Data& d) { d.stage = -5; }, [](const Data& d) { EXPECT_EQ(d.stage, 1); }},
        {"money", [](Data& d) { d.coins = -5, d.crystals = INT_MAX; },
         [](const Data& d) {
             EXPECT_EQ(d.coins, 0);
             EXPECT_EQ(d.crystals, INT_MAX);
         }},
        {"castle levels",
         [](Data& d) {
             d.castleLevels = {0, 9, 99, 3, -4};
         },
         [](const Data& d) {
             EXPECT_EQ(d.castleLevels, (std::vector<int>{1, 2, 15, 3, 0}));
         }},
        {"attribute, spell and tower levels",
         [](Data& d) {
             d.attributeLevels[0] = 99;
             d.magicLevels[4] = 50;
             d.towerLevels[2] = 9;
             d.towerLevels[12] = 7;
         },
         [](const Data& d) {
             EXPECT_EQ(d.attributeLevels[0], 20);
             EXPECT_EQ(d.magicLevels[4], 5);
             EXPECT_EQ(d.towerLevels[2], 5);
             EXPECT_EQ(d.towerLevels[12], 1);
         }},
        {"hero levels", [](Data& d) { d.heroLevels = {-9, 30, 2, 0, 0, 3}; },
         [](const Data& d) {
             EXPECT_EQ(d.heroLevels, (std::vector<int>{-1, 10, 2, 0, 0, 0}));
         }},
        {"loadout",
         [](Data& d) {
             d.equipped = {55, 0, 12, 4, 9};
         },
         [](const Data& d) {
             EXPECT_EQ(d.equipped, (std::vector<int>{0, -1, -1, 4, 0}));
         }},
        {"bag",
         [](Data& d) {
             d.bag[0] = {999, 1}, d.bag[1] = {101, 0}, d.bag[2] = {402, 3}, d.bag[3] = {-1, 5};
         },
         [](const Data& d) {
             EXPECT_EQ(d.bag[0], (std::vector<int>{-1, 0}));
             EXPECT_EQ(d.bag[1], (std::vector<int>{-1, 0}));
             EXPECT_EQ(d.bag[2], (std::vector<int>{402, 3}));
             EXPECT_EQ(d.bag[3], (std::vector<int>{-1, 0}));
         }},
        {"flags and streak",
         [](Data& d) {
             d.signInDays = 30, d.cartoonSeen = 5, d.helpFlags = {2, -1, 1};
         },
         [](const Data& d) {
             EXPECT_EQ(d.signInDays, 7);
             EXPECT_EQ(d.cartoonSeen, 1);
             EXPECT_EQ(d.helpFlags, (std::vector<int>{1, 0, 1}));
         }},
    };
    for (const auto& c : cases) {
        writeFile(dataPath("rec.qel"), recordWith(c.set));
        Data* d = reload();
        SCOPED_TRACE(c.what);
        c.check(*d);
        EXPECT_FALSE(logged("rec.qel is damaged"));
    }
}

TEST(Money, AddsWithSaturation)
{
    Data::resetForTests();
    Data* d = Data::getInstance();
    d->coins = INT_MAX - 5;
    d->addCoins(100);
    EXPECT_EQ(d->coins, INT_MAX);
    d->addCoins(LLONG_MAX);
    EXPECT_EQ(d->coins, INT_MAX);
    d->crystals = 3;
    d->addCrystals(-10);
    EXPECT_EQ(d->crystals, 0);
    d->addCrystals(LLONG_MIN);
    EXPECT_EQ(d->crystals, 0);
    d->addCrystals(7);
    EXPECT_EQ(d->crystals, 7);
    Data::resetForTests();
}

TEST_F(RecordRecovery, StartRemovesTheTemporaryFilesOfInterruptedWrites)
{
    const char* stale[] = {"rec.qel.tmpAb12Cd", "rec.qel.bak.tmpZZZZZZ", "query.qel.tmp123456"};
    const char* others[] = {"rec.qel.tmp", "rec.qel.tmpABCDEFG", "notes.tmp123456", "device.id"};
    for (const char* f : stale) writeFile(dataPath(f), "partial");
    for (const char* f : others) writeFile(dataPath(f), "keep");
    load();
    for (const char* f : stale) EXPECT_FALSE(exists(f)) << f;
    for (const char* f : others) EXPECT_TRUE(exists(f)) << f;
    EXPECT_TRUE(logged("removed 3 temporary files of interrupted writes"));
}

// The second instance on a data directory reads the player's progress but
// writes nothing: neither the record nor the report store, whose reports
// are the first instance's to send.
TEST_F(RecordRecovery, SecondInstanceOnTheDataDirectoryPlaysWithoutSaving)
{
    const std::string record = recordWith([](Data& d) { d.stage = 7; });
    writeFile(dataPath("rec.qel"), record);
    writeFile(dataPath("query.qel"), "2,5,20260101000000;2,6,20260101000001");
    writeFile(dataPath("rec.qel.tmpAb12Cd"), "the other one is writing this");
    kf::FileLock::Result r;
    std::unique_ptr<kf::FileLock> other = kf::FileLock::tryLock(dataPath("keepfire.lock"), r);
    ASSERT_EQ(r, kf::FileLock::Result::Locked);

    Data* d = load();
    EXPECT_EQ(d->stage, 7);
    EXPECT_TRUE(d->savingOff());
    EXPECT_NE(d->savingOffReason().find("another Keepfire is running on the data directory"),
              std::string::npos);
    EXPECT_TRUE(d->pendingQueries.empty());
    EXPECT_TRUE(exists("rec.qel.tmpAb12Cd"));  // not ours to remove
    d->stage = 8;
    EXPECT_FALSE(d->M2F());
    d->AddHttpQuery_save("2,8");
    EXPECT_EQ(d->pendingQueries.size(), 1u);
    EXPECT_EQ(readFile(dataPath("rec.qel")), record);
    EXPECT_EQ(readFile(dataPath("query.qel")), "2,5,20260101000000;2,6,20260101000001");
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(loggedCount("saving is off"), 1u);

    // Once the other one has gone, the next start has the directory.
    other.reset();
    d = reload();
    EXPECT_FALSE(d->savingOff());
    EXPECT_EQ(d->pendingQueries.size(), 2u);
    EXPECT_FALSE(exists("rec.qel.tmpAb12Cd"));
    EXPECT_TRUE(d->M2F());
}

// The same with two processes: the lock is the kernel's, held by the first
// process and dropped when it dies.
TEST_F(RecordRecovery, TwoProcessesOneLock)
{
    int ready[2], stop[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(stop), 0);
    pid_t child = forkChild([&] {
        Data* cd = load();
        char c = cd->savingOff() ? 'n' : 'y';
        if (write(ready[1], &c, 1) != 1) return;
        if (read(stop[0], &c, 1) < 0) return;  // holds the lock until told to go
    });
    ASSERT_GE(child, 0);
    pollfd p{ready[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 20000), 1) << "the first process did not start";
    char first = 0;
    ASSERT_EQ(read(ready[0], &first, 1), 1);
    EXPECT_EQ(first, 'y');  // the first one saves

    Data* d = load();
    EXPECT_TRUE(d->savingOff());
    EXPECT_FALSE(d->M2F());

    char c = 'x';
    EXPECT_EQ(write(stop[1], &c, 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], stop[0], stop[1]}) close(fd);
    d = reload();
    EXPECT_FALSE(d->savingOff());
    EXPECT_TRUE(d->M2F());
}
