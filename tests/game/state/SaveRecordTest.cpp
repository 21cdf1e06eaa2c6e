// The save record: reading, writing, the default record, the bag's 42 slots,
// crash-safe replacement and the damaged-record fallbacks.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "tests/game/state/StateFixture.h"

namespace {

const char* const kDefaultSection0 =
    "1,2500,10,1|0|0|0|0,1|1|0|0|0,1|1|0|0|0|0|0|0|0|0,1|0|0|0|0|1|0|0|0|0|1|0|0|0|0|1|0|0|0|0,1|0|0|0|0|-1,"
    "0|1|-1|-1|0,0,19000101,0,0,0|0|0,-1,,0,1,1970,0,1,19000101,0";

std::string emptyBag(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::string("-1|0");
    return s;
}

}  // namespace

class SaveRecord : public StateFixture {};

TEST_F(SaveRecord, DefaultRecordRoundTripIsExact)
{
    Data* d = load();  // no files at all
    std::string expected = std::string(kDefaultSection0) + ";" + emptyBag(42) +
                           ";;1|1|0,2|1|0,3|0|0,3|0|0,3|0|0,3|0|0,3|0|0,3|0|0,3|0|0;";
    EXPECT_EQ(d->saveRecordText(), expected);
    EXPECT_EQ(d->stage, 1);
    EXPECT_EQ(d->coins, 2500);
    EXPECT_EQ(d->towerLevels, (std::vector<int>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(d->equipped, (std::vector<int>{0, 1, -1, -1, 0}));
    EXPECT_EQ(d->heroLevels, (std::vector<int>{1, 0, 0, 0, 0, -1}));
    EXPECT_EQ(d->savedReservedLong, 1970L);
    EXPECT_EQ(d->savedReservedTriples.size(), 9u);
    EXPECT_TRUE(d->savedReservedPairs.empty());

    // Written and read back by a new process, the text stays the same.
    ASSERT_TRUE(d->M2F());
    EXPECT_EQ(readFile(dataPath("rec.qel")), expected);
    Data::resetForTests();
    iniHelper::resetForTests();
    EXPECT_EQ(load()->saveRecordText(), expected);
}

TEST_F(SaveRecord, FirstStartQueuesExactlyOneQuery)
{
    Data* d = load();
    ASSERT_EQ(d->pendingQueries.size(), 1u);
    // "1", game type 0, version code and channel (empty without a platform), time.
    EXPECT_EQ(d->pendingQueries[0], "1,0,,," + kf::WallClock::format("%Y%m%d%H%M%S"));
    EXPECT_EQ(d->pendingQueries[0].size(), std::string("1,0,,,").size() + 14);
    EXPECT_EQ(readFile(dataPath("query.qel")), d->pendingQueries[0]);
}

TEST_F(SaveRecord, StoredQueriesLoadBeforeTheFirstStartQuery)
{
    writeFile(dataPath("query.qel"), "2,3,20251231235959;2,4,20251231235960");
    Data* d = load();
    ASSERT_EQ(d->pendingQueries.size(), 3u);
    EXPECT_EQ(d->pendingQueries[0], "2,3,20251231235959");
    EXPECT_EQ(d->pendingQueries[1], "2,4,20251231235960");
    EXPECT_EQ(d->pendingQueries[2].substr(0, 2), "1,");
}

TEST_F(SaveRecord, ExistingRecordQueuesNothing)
{
    writeFile(dataPath("rec.qel"), iniHelper::defaultSaveRecord());
    EXPECT_TRUE(load()->pendingQueries.empty());
}

TEST_F(SaveRecord, ReadsBomAndCrLfAndKeepsReservedValues)
{
    std::string record =
        "\xEF\xBB\xBF"
        "7,123,45,2|1|3|0|0,4|3|2|1|0,2|3|0|1|0|0|0|0|0|0,\r\n"
        "1|2|0|0|0|1|0|0|0|0|1|0|0|0|0|1|0|0|0|0,3|1|0|0|0|-1,1|1|2|-1|0,3,20260101,1,1,1|0|1,"
        "77,keep me,5,6,123456,1,0,20251231,9;\r\n"
        "101|2,400|5;reserved text;4|4|4;8|9,10|11";
    writeFile(dataPath("rec.qel"), record);
    Data* d = load();
    EXPECT_EQ(d->stage, 7);
    EXPECT_EQ(d->coins, 123);
    EXPECT_EQ(d->crystals, 45);
    EXPECT_EQ(d->castleLevels, (std::vector<int>{2, 1, 3, 0, 0}));
    EXPECT_EQ(d->equipped, (std::vector<int>{1, 1, 2, -1, 0}));
    EXPECT_EQ(d->signInDays, 3);
    EXPECT_EQ(d->lastSignInDate, 20260101);
    EXPECT_EQ(d->helpFlags, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(d->savedReserved1, 77);
    EXPECT_EQ(d->savedReservedText1, "keep me");
    EXPECT_EQ(d->savedReservedLong, 123456L);
    EXPECT_EQ(d->rouletteDate, 20251231);
    EXPECT_EQ(d->savedReserved4, 9);
    ASSERT_EQ(d->bag.size(), 42u);
    EXPECT_EQ(d->bag[0], (std::vector<int>{101, 2}));
    EXPECT_EQ(d->bag[1], (std::vector<int>{400, 5}));
    EXPECT_EQ(d->savedReservedText2, "reserved text");
    EXPECT_EQ(d->savedReservedPairs, (std::vector<std::vector<int>>{{8, 9}, {10, 11}}));
    // Written back: the cleaned record with the bag filled up to 42 slots.
    std::string expected = iniHelper::fixString(record);
    expected.replace(expected.find("400|5") + 5, 0, "," + emptyBag(40));
    EXPECT_EQ(d->saveRecordText(), expected);
}

TEST_F(SaveRecord, BagIsFilledUpToFortyTwoSlotsAndNeverCut)
{
    struct Case {
        int slotsWritten;
        size_t slotsRead;
    };
    for (Case c : {Case{0, 42}, Case{10, 42}, Case{42, 42}, Case{50, 50}}) {
        Data::resetForTests();
        std::string bag;
        for (int i = 0; i < c.slotsWritten; ++i)
            bag += (i ? "," : "") + std::to_string(i) + "|" + std::to_string(i + 1);
        iniHelper::getInstance()->initSaveData(std::string(kDefaultSection0) + ";" + bag + ";;1|1|0;");
        Data* d = Data::getInstance();
        ASSERT_EQ(d->bag.size(), c.slotsRead) << c.slotsWritten;
        for (size_t i = 0; i < d->bag.size(); ++i) {
            std::vector<int> want = static_cast<int>(i) < c.slotsWritten
                                        ? std::vector<int>{static_cast<int>(i), static_cast<int>(i) + 1}
                                        : std::vector<int>{-1, 0};
            EXPECT_EQ(d->bag[i], want) << c.slotsWritten << " slot " << i;
        }
    }
}

TEST_F(SaveRecord, EmptySectionsThreeAndFour)
{
    iniHelper::getInstance()->initSaveData(std::string(kDefaultSection0) + ";;;;");
    Data* d = Data::getInstance();
    EXPECT_EQ(d->savedReservedTriples, (std::vector<std::vector<int>>{{0}}));
    EXPECT_TRUE(d->savedReservedPairs.empty());
    EXPECT_EQ(d->saveRecordText(), std::string(kDefaultSection0) + ";" + emptyBag(42) + ";;0;");
}

TEST_F(SaveRecord, SaveKeepsThePreviousRecordAsBackupAndLeavesNoTemporaryFile)
{
    Data* d = load();
    ASSERT_TRUE(d->M2F());
    std::string first = readFile(dataPath("rec.qel"));
    d->coins = 99;
    ASSERT_TRUE(d->M2F());
    std::string second = readFile(dataPath("rec.qel"));
    EXPECT_NE(first, second);
    EXPECT_EQ(second.substr(0, 5), "1,99,");
    EXPECT_EQ(readFile(dataPath("rec.qel.bak")), first);
    d->coins = 7;
    ASSERT_TRUE(d->M2F());
    EXPECT_EQ(readFile(dataPath("rec.qel.bak")), second);
    for (const auto& e : std::filesystem::directory_iterator(dir_ + "/data")) {
        std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "rec.qel" || name == "rec.qel.bak" || name == "query.qel" ||
                    name == "keepfire.lock")
            << name;
    }
}

TEST_F(SaveRecord, DamagedRecordFallsBackToWholeBackup)
{
    Data* d = load();
    d->stage = 12;
    d->coins = 4000;
    ASSERT_TRUE(d->M2F());
    d->stage = 13;
    ASSERT_TRUE(d->M2F());
    // The newest record is torn (as by a disk fault); the backup holds stage 12.
    std::string torn = "13,4000,10,1|0|0";
    writeFile(dataPath("rec.qel"), torn);
    Data::resetForTests();
    iniHelper::resetForTests();
    d = load();
    EXPECT_EQ(d->stage, 12);
    EXPECT_EQ(d->coins, 4000);
    EXPECT_EQ(d->bag.size(), 42u);
    EXPECT_EQ(readFile(dataPath("rec.qel.damaged")), torn);
    EXPECT_TRUE(logged("rec.qel is damaged"));
    EXPECT_TRUE(logged("rec.qel.bak is whole"));
    // No second first-start report: only the one of the very first run waits.
    EXPECT_EQ(d->pendingQueries.size(), 1u);
}

TEST_F(SaveRecord, DamagedRecordWithoutBackupKeepsWhatItHas)
{
    struct Case {
        std::string text;
        int stage, coins, crystals;
        size_t towerLevels;
    };
    const Case cases[] = {
        {"5,999", 5, 999, 10, 20},
        // A vector field with too few values is completed from the default.
        {"6,1,2,1|0|0|0|0,1|1|0|0|0,1|1,1|2;;", 6, 1, 2, 20},
        {"", 1, 2500, 10, 20},
        // Not a number: the field takes the default's value.
        {"garbage without separators", 1, 2500, 10, 20},
    };
    for (const auto& c : cases) {
        Data::resetForTests();
        iniHelper::resetForTests();
        std::filesystem::remove(dataPath("rec.qel.bak"));
        writeFile(dataPath("rec.qel"), c.text);
        Data* d = load();
        EXPECT_EQ(d->stage, c.stage) << c.text;
        EXPECT_EQ(d->coins, c.coins) << c.text;
        EXPECT_EQ(d->crystals, c.crystals) << c.text;
        EXPECT_EQ(d->towerLevels.size(), c.towerLevels) << c.text;
        EXPECT_EQ(d->towerLevels[5], 1) << c.text;  // from the default where missing
        EXPECT_EQ(d->equipped.size(), 5u) << c.text;
        EXPECT_EQ(d->heroLevels.size(), 6u) << c.text;
        EXPECT_EQ(d->helpFlags.size(), 3u) << c.text;
        EXPECT_EQ(d->bag.size(), 42u) << c.text;
        if (c.stage == 6) {
            EXPECT_EQ(d->towerLevels[1], 2);
        }
        EXPECT_EQ(readFile(dataPath("rec.qel.damaged")), c.text);
        EXPECT_TRUE(logged("rec.qel.bak cannot be used")) << c.text;
        // Whatever was read can be written and read again as a whole record.
        EXPECT_TRUE(iniHelper::saveRecordProblems(d->saveRecordText()).empty()) << c.text;
    }
}

TEST_F(SaveRecord, ProblemsNameWhatIsMissing)
{
    EXPECT_TRUE(iniHelper::saveRecordProblems(iniHelper::defaultSaveRecord()).empty());
    auto p = iniHelper::saveRecordProblems("1,2,3;;;");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], "the record has 4 sections, 5 are needed");
    EXPECT_EQ(p[1], "section 0 has 3 fields, 23 are needed");
    std::string shortTowers = kDefaultSection0;
    shortTowers.replace(shortTowers.find("1|0|0|0|0|1|0|0|0|0|1"), 39, "1|0");
    p = iniHelper::saveRecordProblems(shortTowers + ";1|2,7;;;");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], "field 6 has 2 values, 20 are needed");
    EXPECT_EQ(p[1], "bag slot 1 has 1 values, 2 are needed");
}

// A save interrupted at any moment by the death of the process leaves a
// record that reads whole, holding either the old or the new content, a
// backup that is whole too, and at most the one temporary file of the write
// it interrupted, which the next start removes. Each round a fresh process
// loads (as the game does at start) and saves in a loop until it is killed.
TEST_F(SaveRecord, KilledWhileSavingLeavesOldOrNewRecord)
{
    Data* d = load();
    d->coins = 1;
    ASSERT_TRUE(d->M2F());
    const std::string recordA = d->saveRecordText();
    d->coins = 2;
    d->savedReservedText2 = std::string(20000, 'x');  // a longer write widens the window
    const std::string recordB = d->saveRecordText();
    // The children load for themselves: nothing of this process's state
    // (nor its lock) is handed down.
    Data::resetForTests();
    iniHelper::resetForTests();

    auto temporaries = [this] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir_ + "/data"))
            n += e.path().filename().string().find(".tmp") != std::string::npos;
        return n;
    };
    const int kRounds = 300;
    srand48(42);
    int killedWithTemporary = 0;
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round) {
        pid_t child = forkChild([this] {
            Data* cd = load();
            for (unsigned i = 0;; ++i) {
                bool b = i % 2 == 0;
                cd->coins = b ? 2 : 1;
                cd->savedReservedText2 = b ? std::string(20000, 'x') : std::string();
                cd->M2F();
            }
        });
        ASSERT_GE(child, 0);
        usleep(static_cast<useconds_t>(lrand48() % 8000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        std::string now = readFile(dataPath("rec.qel"));
        ASSERT_TRUE(now == recordA || now == recordB) << "round " << round << ": " << now.size() << " bytes";
        std::string bak = readFile(dataPath("rec.qel.bak"));
        ASSERT_TRUE(bak.empty() || bak == recordA || bak == recordB) << "round " << round;
        int t = temporaries();
        ASSERT_LE(t, 1) << "round " << round;
        killedWithTemporary += t;
    }
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Some kills must have landed inside a write, or the loop shows nothing.
    EXPECT_GT(killedWithTemporary, 0);
    EXPECT_LT(took, 60.0);
    // The game reads it whole and removes what the last kill left.
    d = load();
    EXPECT_TRUE(d->coins == 1 || d->coins == 2);
    EXPECT_FALSE(logged("rec.qel is damaged"));
    EXPECT_EQ(temporaries(), 0);
}

TEST_F(SaveRecord, WritableFilesReadCleanedAndBounded)
{
    iniHelper* ini = iniHelper::getInstance();
    writeFile(dataPath("notes.qel"),
              "\xEF\xBB\xBF"
              "a;\r\nb");
    EXPECT_EQ(ini->readSaveDataFromFile("notes.qel"), "a;b");
    EXPECT_EQ(ini->readSaveDataFromFile("missing.qel"), "");
    std::filesystem::create_directories(dataPath("folder.qel"));
    EXPECT_EQ(ini->readSaveDataFromFile("folder.qel"), "");
    EXPECT_TRUE(logged("folder.qel cannot be read"));
    writeFile(dataPath("big.qel"), std::string((8u << 20) + 1, 'x'));
    EXPECT_EQ(ini->readSaveDataFromFile("big.qel"), "");
    EXPECT_TRUE(logged("big.qel has more than 8388608 bytes: not read"));
}
