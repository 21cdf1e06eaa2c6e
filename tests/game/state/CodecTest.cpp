// The text codec: splitting, joining, conversions and file-content cleaning.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "game/state/iniHelper.h"

namespace {

// Holds the text codec to exact results for plain and awkward input: splitting, joining, number
// conversion, replacement and the cleaning of file content. The two helpers give split a fresh
// vector, since it appends to the one it is handed, and the element type decides whether pieces
// are read as numbers or kept as text. The tests share no state and can run in any order.
std::vector<int> ints(const std::string& text, const char* sep)
{
    std::vector<int> out;
    iniHelper::split(text, sep, out);
    return out;
}

std::vector<std::string> strings(const std::string& text, const char* sep)
{
    std::vector<std::string> out;
    iniHelper::split(text, sep, out);
    return out;
}

}  // namespace

TEST(Codec, SplitKeepsEveryPieceBetweenSeparators)
{
    // There is one piece more than there are separators, so an empty text still gives one piece
    // and "|" gives two. An empty piece read as a number is 0.
    EXPECT_EQ(ints("1|2|3", "|"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ints("1||3", "|"), (std::vector<int>{1, 0, 3}));
    EXPECT_EQ(ints("", "|"), (std::vector<int>{0}));
    EXPECT_EQ(ints("|", "|"), (std::vector<int>{0, 0}));
    EXPECT_EQ(strings("a,b,", ","), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(strings(",a", ","), (std::vector<std::string>{"", "a"}));
    EXPECT_EQ(strings("", ","), (std::vector<std::string>{""}));
    EXPECT_EQ(strings("abc", ","), (std::vector<std::string>{"abc"}));
}

TEST(Codec, SplitAppendsWithoutClearing)
{
    std::vector<std::string> out{"old"};
    iniHelper::split("x,y", ",", out);
    EXPECT_EQ(out, (std::vector<std::string>{"old", "x", "y"}));
    std::vector<int> nums{9};
    // A piece that is no number becomes 0 and is not dropped, so the later pieces keep their
    // positions.
    iniHelper::split("-1|x", "|", nums);
    EXPECT_EQ(nums, (std::vector<int>{9, -1, 0}));
}

TEST(Codec, JoinForms)
{
    EXPECT_EQ(iniHelper::vector2string(std::vector<int>{1, -2, 30}, "|"), "1|-2|30");
    // Joining and splitting do not mirror each other for an empty vector: it joins to "", which
    // splits back into a single 0.
    EXPECT_EQ(iniHelper::vector2string(std::vector<int>{}, "|"), "");
    EXPECT_EQ(iniHelper::vector2string(std::vector<std::string>{"a", "", "b"}, ";"), "a;;b");
    EXPECT_EQ(iniHelper::vector2string(std::vector<std::string>{}, ";"), "");
    // The nested form takes no separator argument: "|" joins the numbers of a row and "," joins
    // the rows, which may differ in length.
    EXPECT_EQ(iniHelper::vector2string(std::vector<std::vector<int>>{{1, 2}, {3, 4}}), "1|2,3|4");
    EXPECT_EQ(iniHelper::vector2string(std::vector<std::vector<int>>{{1, 2}, {3, 4, 5}}), "1|2,3|4|5");
    EXPECT_EQ(iniHelper::vector2string(std::vector<std::vector<int>>{}), "");
    EXPECT_EQ(iniHelper::vector2string(std::vector<std::vector<int>>{{0}}), "0");
}

TEST(Codec, FixVectorDataDropsOnlyLeadingHash)
{
    std::vector<std::string> in{"#comment", "a", " #kept", "", "b#", "#"};
    // Only the first character counts, so a space before the sign keeps the entry, and empty
    // entries stay too.
    EXPECT_EQ(iniHelper::FixVectorData(in), (std::vector<std::string>{"a", " #kept", "", "b#"}));
}

TEST(Codec, ConversionsFollowTheCLibrary)
{
    struct Case {
        const char* text;
        int asInt;
        float asFloat;
    };
    const Case cases[] = {
        {"42", 42, 42.0f},    {"  7x", 7, 7.0f},     {"-13", -13, -13.0f}, {"+5", 5, 5.0f},  {"", 0, 0.0f},
        {"abc", 0, 0.0f},     {"1.75", 1, 1.75f},    {"-0.5", 0, -0.5f},   {"3e2", 3, 300.0f}, {" \t9", 9, 9.0f},
    };
    // Reading stops at the first character that does not fit the type, so "3e2" is 3 as an int but
    // 300 as a float. Leading white space and a sign are accepted, and text without a number gives
    // 0.
    for (const auto& c : cases) {
        EXPECT_EQ(iniHelper::string2int(c.text), c.asInt) << c.text;
        EXPECT_FLOAT_EQ(iniHelper::string2float(c.text), c.asFloat) << c.text;
    }
    EXPECT_EQ(iniHelper::string2long("1970"), 1970L);
    EXPECT_EQ(iniHelper::int2string(-5), "-5");
    // INT_MIN has no positive counterpart, so a conversion that negated the number first would
    // overflow.
    EXPECT_EQ(iniHelper::int2string(INT_MIN), "-2147483648");
    EXPECT_EQ(iniHelper::long2string(1970L), "1970");
    EXPECT_EQ(iniHelper::char2string("abc"), "abc");
    // Building a std::string straight from a null pointer is undefined, so null needs its own
    // case.
    EXPECT_EQ(iniHelper::char2string(nullptr), "");
    // Out-of-range texts neither crash nor trip the sanitizers.
    (void)iniHelper::string2int("99999999999999999999");
    // Infinity and the largest float both pass, so the test does not depend on which one comes
    // back.
    EXPECT_TRUE(iniHelper::string2float("1e999") > 1e30f);
}

TEST(Codec, StringReplaceContinuesAfterInsertedText)
{
    struct Case {
        const char *text, *from, *to, *result;
    };
    const Case cases[] = {
        {"aa", "a", "aa", "aaaa"},  {"abcabc", "bc", "", "aa"}, {"x-y-z", "-", "--", "x--y--z"},
        {"none", "q", "r", "none"}, {"aaa", "aa", "b", "ba"},   {"text", "", "zz", "text"},
    };
    // Searching resumes behind the inserted text; otherwise "a" replaced by "aa" would find its
    // own output for ever. Matches are taken from the left without overlap, so "aaa" becomes "ba",
    // and an empty search text changes nothing.
    for (const auto& c : cases) {
        std::string s = c.text;
        iniHelper::string_replace(s, c.from, c.to);
        EXPECT_EQ(s, c.result) << c.text << " " << c.from << " " << c.to;
    }
}

TEST(Codec, FixStringDropsLineBreaksAndLeadingBom)
{
    // The literal is split because a hex escape takes in every hex digit that follows it, and the
    // 1 would otherwise become part of \xBF.
    EXPECT_EQ(iniHelper::fixString("\xEF\xBB\xBF" "1,2;\r\n3"), "1,2;3");
    EXPECT_EQ(iniHelper::fixString("a\r\nb\nc\rd"), "abcd");
    EXPECT_EQ(iniHelper::fixString("\r\n\r\n"), "");
    EXPECT_EQ(iniHelper::fixString(""), "");
    // A mark that is not at the start is text.
    EXPECT_EQ(iniHelper::fixString("x\xEF\xBB\xBF"), "x\xEF\xBB\xBF");
    // A line break before the mark is removed first, so the mark then leads.
    EXPECT_EQ(iniHelper::fixString("\n\xEF\xBB\xBFz"), "z");
    // Two of the mark's three bytes are not a mark and stay.
    EXPECT_EQ(iniHelper::fixString("\xEF\xBB"), "\xEF\xBB");
}
