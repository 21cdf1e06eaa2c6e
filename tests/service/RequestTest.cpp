// What the service reads from a request before anything reaches a store:
// the query, the identity, the batch and the seed file; and the ranking's
// reply format.
#include <gtest/gtest.h>

#include "server/Report.h"
#include "server/Service.h"

using namespace kfs;

// The table fixes what decodeQuery accepts. Empty pieces between ampersands are skipped, a key
// without "=" gets an empty value, and only the first "=" splits, so "a=1=2" gives the value
// "1=2". Each "%" needs two hex digits after it. An empty key, or a key that appears twice once
// decoded, refuses the whole query.
TEST(Query, DecodesStrictly)
{
    struct Case {
        std::string raw;
        bool ok;
        // Compared only when ok is true, so the refused rows leave it empty.
        QueryParams want;
    };
    const std::vector<Case> cases{
        {"", true, {}},
        {"a=1&b=x%2Cy", true, {{"a", "1"}, {"b", "x,y"}}},
        {"a=x+y%20z", true, {{"a", "x y z"}}},
        {"a=&b", true, {{"a", ""}, {"b", ""}}},
        {"a=1&&b=2&", true, {{"a", "1"}, {"b", "2"}}},
        {"i=2%2c3%7C4", true, {{"i", "2,3|4"}}},  // lower-case hex too
        {"a=%e2%82%ac", true, {{"a", "\xE2\x82\xAC"}}},
        {"a=1=2", true, {{"a", "1=2"}}},
        {"a=%", false, {}},
        {"a=%4", false, {}},
        {"a=%G0", false, {}},
        {"a=%%41", false, {}},
        {"%=1", false, {}},
        {"=1", false, {}},
        {"a=1&a=1", false, {}},
        {"a=1&%61=2", false, {}},  // the same key, encoded
        {std::string(kMaxQueryLength + 1, 'a'), false, {}},
    };
    for (const Case& c : cases) {
        QueryParams got;
        std::string error;
        // The cut keeps the message short for the row that is one byte over kMaxQueryLength. That
        // row would otherwise be a plain key with no value, so its length is the only reason to
        // refuse it.
        EXPECT_EQ(decodeQuery(c.raw, got, error), c.ok) << c.raw.substr(0, 40);
        if (c.ok) {
            EXPECT_EQ(got, c.want) << c.raw;
        } else {
            // A refusal must give a reason, but its wording and what is left in got are not fixed
            // here.
            EXPECT_FALSE(error.empty());
        }
    }
}

// Starts from one valid identity and changes or removes a single key at a time, so a refusal can
// come only from that key. An empty userid passes while an absent one fails: the key must be there
// even when it has nothing to say.
TEST(Query, IdentityNeedsAllFourKeysWithCheckedValues)
{
    QueryParams full{{"userid", "3f9a"}, {"uuid", "a-b"}, {"gametype", "0"}, {"channel", "desktop"}};
    Identity id;
    std::string error;
    ASSERT_TRUE(readIdentity(full, id, error)) << error;
    EXPECT_EQ(id.userid, "3f9a");
    EXPECT_EQ(id.channel, "desktop");
    // A host without a platform side sends empty values (the game type is
    // always a digit).
    QueryParams empty{{"userid", ""}, {"uuid", ""}, {"gametype", "0"}, {"channel", ""}};
    EXPECT_TRUE(readIdentity(empty, id, error)) << error;

    struct Change {
        std::string key, value;
    };
    // The userid rows cover the characters that separate fields and entries, control characters,
    // and broken UTF-8: a lead byte without its continuation, an overlong form, a surrogate and a
    // code point past U+10FFFF. The 65-byte rows test the length bound, and a game type of five
    // digits is already too long.
    const std::vector<Change> bad{
        {"userid", std::string(65, 'u')},
        {"userid", "a,b"},
        {"userid", "a|b"},
        {"userid", "a;b"},
        {"userid", "a\tb"},
        {"userid", "a\x7f"},
        {"userid", "\xC2\x85"},
        {"userid", "\xC3"},
        {"userid", "\xC0\xAF"},
        {"userid", "\xED\xA0\x80"},
        {"userid", "\xF4\x90\x80\x80"},
        {"uuid", std::string(65, 'd')},
        {"gametype", ""},
        {"gametype", "0x"},
        {"gametype", "12345"},
        {"channel", std::string(65, 'c')},
        {"channel", "c\n"},
    };
    for (const Change& c : bad) {
        QueryParams q = full;
        q[c.key] = c.value;
        // The value goes through printable because several rows hold control bytes that should not
        // reach the test log raw.
        EXPECT_FALSE(readIdentity(q, id, error)) << c.key << "=" << printable(c.value);
    }
    for (const char* key : {"userid", "uuid", "gametype", "channel"}) {
        QueryParams q = full;
        q.erase(key);
        EXPECT_FALSE(readIdentity(q, id, error)) << key;
        EXPECT_EQ(error, std::string("missing ") + key);
    }
    // UTF-8 within the bound is a value like any other.
    QueryParams utf{{"userid", "\xE5\xB0\x8F\xE6\x98\x8E"}, {"uuid", ""}, {"gametype", "0"}, {"channel", ""}};
    EXPECT_TRUE(readIdentity(utf, id, error));
}

// Entries are split at "|" and fields at ",". Kind 1 has five fields and kind 2 has three, so the
// first field decides how the rest are read.
TEST(Batch, ParsesBothKindsAndRefusesTheRestWhole)
{
    std::vector<Report> r;
    std::string error;
    ASSERT_TRUE(parseBatch("1,0,17,ch_1,20260101120000|2,5,20260101120100|1,0,,,20260101120200", r, error))
        << error;
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].kind, 1);
    EXPECT_EQ(r[0].versionCode, "17");
    EXPECT_EQ(r[0].channel, "ch_1");
    EXPECT_EQ(r[0].queuedAt, "20260101120000");
    EXPECT_EQ(r[1].kind, 2);
    EXPECT_EQ(r[1].stage, 5);
    // The entry text is kept unchanged beside the parsed fields.
    EXPECT_EQ(r[1].entry, "2,5,20260101120100");
    EXPECT_EQ(r[2].versionCode, "");  // a host without a platform side
    // The vector still holds three reports from the first parse. Finding 999999, the highest stage
    // taken, at r[0] shows that parseBatch replaces the contents instead of appending.
    ASSERT_TRUE(parseBatch("2,999999,20260101120000", r, error));
    EXPECT_EQ(r[0].stage, 999999);

    // Entries are counted from 1 in the reasons. The last two rows fix the order of the checks: a
    // long run of "1" is refused for its length before its kind, and a single entry longer than
    // the batch bound is reported as a long batch, not a long entry.
    const std::vector<std::pair<std::string, std::string>> bad{
        {"", "empty batch"},
        {"2,5,20260101120100|", "entry 2: empty entry"},
        {"2,5,20260101120100||2,6,20260101120100", "entry 2: empty entry"},
        {"2,5,20260101120100|2,0,20260101120100", "entry 2: bad stage"},
        {"2,1000000,20260101120100", "entry 1: bad stage"},
        {"2,+5,20260101120100", "entry 1: bad stage"},
        {"2,5,2026010112010", "entry 1: bad time"},
        {"2,5,202601011201000", "entry 1: bad time"},
        {"2,5", "entry 1: a battle start has 3 fields"},
        {"1,0,17,20260101120000", "entry 1: a first start has 5 fields"},
        {"1,00000,17,c,20260101120000", "entry 1: bad game type"},
        {"1,0,17a,c,20260101120000", "entry 1: bad version code"},
        {"1,0,17,c\x01,20260101120000", "entry 1: bad channel"},
        {"0,5,20260101120100", "entry 1: unknown kind"},
        {" 2,5,20260101120100", "entry 1: unknown kind"},
        {std::string(kMaxEntryLength + 1, '1'), "entry 1: entry too long"},
        {std::string(kMaxBatchLength + 1, '2'), "batch too long"},
    };
    for (const auto& [batch, why] : bad) {
        EXPECT_FALSE(parseBatch(batch, r, error)) << batch.substr(0, 40);
        EXPECT_EQ(error, why) << batch.substr(0, 40);
        // Several rows begin with a good entry, so an empty vector shows that nothing parsed
        // before the bad entry is handed on.
        EXPECT_TRUE(r.empty());
    }
    std::string many;
    // The "<=" builds one entry more than kMaxEntries. Each entry is valid by itself, so only the
    // count can be refused.
    for (size_t i = 0; i <= kMaxEntries; ++i) many += (i ? "|" : "") + std::string("2,1,20260101120000");
    EXPECT_FALSE(parseBatch(many, r, error));
    EXPECT_EQ(error, "too many entries");
}

// Comment lines, blank lines, a CRLF ending and a last line without a newline are all accepted.
// Hero runs from 0 to 99 and stage from 0 to 999999, and the bad rows step just outside those
// ranges.
TEST(Seed, ReadsPlayersAndNamesTheBadLine)
{
    std::vector<SeedPlayer> p;
    std::string error;
    ASSERT_TRUE(parseSeed("# demo\n\nu1,Ann,2,40\r\nu2,B\xC3\xA9la,0,0\nu3,Cy,99,999999", p, error)) << error;
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].userid, "u1");
    EXPECT_EQ(p[0].nickname, "Ann");
    EXPECT_EQ(p[0].hero, 2);
    EXPECT_EQ(p[0].stage, 40);
    EXPECT_EQ(p[1].nickname, "B\xC3\xA9la");
    EXPECT_EQ(p[2].hero, 99);

    const std::vector<std::pair<std::string, std::string>> bad{
        {"u1,Ann,2", "line 1: expected userid,nickname,hero,stage"},
        {"ok,A,1,1\nu1,Ann,2,3,4", "line 2: expected userid,nickname,hero,stage"},
        {",Ann,2,3", "line 1: bad userid"},
        {"u1,,2,3", "line 1: bad nickname"},
        {"u1," + std::string(kMaxNicknameLength + 1, 'n') + ",2,3", "line 1: bad nickname"},
        {"u1,A|B,2,3", "line 1: bad nickname"},
        {"u1,A;B,2,3", "line 1: bad nickname"},
        {"u1,Ann,100,3", "line 1: bad hero"},
        {"u1,Ann,-1,3", "line 1: bad hero"},
        {"u1,Ann,1,x", "line 1: bad stage"},
        {"u1,Ann,1,1000000", "line 1: bad stage"},
    };
    for (const auto& [text, why] : bad) {
        EXPECT_FALSE(parseSeed(text, p, error)) << text;
        EXPECT_EQ(error, why) << text;
    }
}

// A row is rank, userid, nickname, hero and stage. Without a nickname the reply shows the start of
// the userid, at most eight bytes: "0123456789abcdef" becomes "01234567".
TEST(RankingReply, RowsFieldsAndShortenedIds)
{
    Ranking r;
    r.top.push_back({1, "0123456789abcdef", "", 2, 40});
    r.top.push_back({2, "u2", "Zoe", 0, 39});
    // Three characters of three bytes each: a cut at eight bytes would split the third, so the
    // short name keeps six bytes.
    r.top.push_back({3, "\xE5\xB0\x8F\xE6\x98\x8E\xE5\xA4\xA9", "", 0, 38});  // cut on a character boundary
    // Only rank 30 and stage 12 come through: the userid and nickname are left blank and hero 4 is
    // sent as 0.
    r.reference.push_back({30, "hidden", "Hidden", 4, 12});
    EXPECT_EQ(
        formatRanking(r),
        "1,0123456789abcdef,01234567,2,40|2,u2,Zoe,0,39|3,\xE5\xB0\x8F\xE6\x98\x8E\xE5\xA4\xA9,\xE5\xB0\x8F"
        "\xE6\x98\x8E,0,38|30,,,0,12");
    EXPECT_EQ(formatRanking(Ranking{}), "");
    // Whatever a database holds, a field cannot split the reply.
    Ranking odd;
    // Each separator inside a field becomes "_", so the row still splits into five fields.
    odd.top.push_back({1, "a,b", "c|d;e", 0, 1});
    EXPECT_EQ(formatRanking(odd), "1,a_b,c_d_e,0,1");
}

TEST(LogValues, ControlBytesAreShownAndLongValuesCut)
{
    // The backslash is escaped as well, so a literal "\x0a" in a value cannot be confused with an
    // escaped line break.
    EXPECT_EQ(printable("ab\n\x01\\\xC3\xA9"), "ab\\x0a\\x01\\x5c\\xc3\\xa9");
    EXPECT_EQ(printable(std::string(100, 'a'), 10), std::string(10, 'a') + "...");
    // A value exactly as long as the limit is not cut and gets no dots.
    EXPECT_EQ(printable("abc", 3), "abc");
}
