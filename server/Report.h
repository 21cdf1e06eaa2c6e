#pragma once
// What the game sends: the query of a request (decoded strictly), the
// player's identity and the report entries of a batch, each checked before
// anything reaches a store.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kfs {

// Bounds of a request. A game batch is about 100 characters (entries are
// joined until the text reaches 100, so the last one may go past it).
constexpr size_t kMaxQueryLength = 6144;  // the raw query text of a request
constexpr size_t kMaxBatchLength = 4096;  // the decoded batch
constexpr size_t kMaxEntries = 64;        // entries in one batch
constexpr size_t kMaxEntryLength = 160;
constexpr size_t kMaxIdLength = 64;       // userid, uuid
constexpr size_t kMaxChannelLength = 64;  // channel (also inside a first-start entry)
constexpr size_t kMaxNicknameLength = 48;
constexpr int kMaxStage = 999999;
constexpr int kMaxHero = 99;

using QueryParams = std::map<std::string, std::string>;

// Splits a raw query ("a=1&b=x%2Cy") into its keys and values. Percent
// escapes must be two hex digits and "+" is a blank, as in a form; a
// duplicate key, an empty key or a query over kMaxQueryLength is refused.
// Empty pieces ("a=1&&b=2") are skipped.
bool decodeQuery(std::string_view raw, QueryParams& out, std::string& error);

// The identity every request carries.
struct Identity {
    std::string userid;
    std::string uuid;
    std::string gametype;
    std::string channel;
};

// Reads and checks userid, uuid, gametype and channel (all four present;
// userid, uuid and channel may be empty, as they are on a host without a
// platform side; gametype is digits).
bool readIdentity(const QueryParams& params, Identity& out, std::string& error);

// One report entry as the game queues it.
struct Report {
    std::string entry;        // the entry's text exactly as received (the key that makes storing idempotent)
    int kind = 0;             // 1 first start, 2 battle start
    int stage = 0;            // kind 2: the battle's stage; 0 otherwise
    std::string queuedAt;     // the 14 digits yyyymmddHHMMSS at which the game queued it
    std::string versionCode;  // kind 1
    std::string channel;      // kind 1
};

// Parses a batch: entries joined by "|", each
//   1,<gametype digits>,<version code digits or empty>,<channel>,<14 digits>
//   2,<stage 1..999999>,<14 digits>
// A single bad entry refuses the whole batch; error names the entry (from 1).
bool parseBatch(std::string_view batch, std::vector<Report>& out, std::string& error);

// Everything a store keeps of one request: its identity and its entries.
struct Submission {
    Identity identity;
    std::vector<Report> reports;
};

// A line of the seed file, and the nickname set by the operator.
struct SeedPlayer {
    std::string userid;
    std::string nickname;
    int hero = 0;
    int stage = 0;
};

// The seed file: one player a line, "userid,nickname,hero,stage"; blank
// lines and lines starting with "#" are skipped. error names the line.
bool parseSeed(std::string_view text, std::vector<SeedPlayer>& out, std::string& error);

// A value that can sit in a field of a report or of the ranking: valid
// UTF-8 of at most `max` bytes without control characters and without the
// separators ",", "|" and ";".
bool isFieldText(std::string_view s, size_t max);
bool isNickname(std::string_view s);  // field text, 1 to kMaxNicknameLength bytes
bool isUserId(std::string_view s);    // field text, 1 to kMaxIdLength bytes

// Digits only, 1 to maxDigits of them; the value (when asked for) as an int.
bool isDigits(std::string_view s, size_t maxDigits);
bool parseInt(std::string_view s, size_t maxDigits, int& out);

// A value for a log line: control characters and bytes above 0x7e as \xNN,
// cut to `max` characters.
std::string printable(std::string_view s, size_t max = 80);

}  // namespace kfs
