/*
 * Turns the text of a request or of a seed file into checked values and stops at the first
 * mistake. For a request, decodeQuery undoes the escapes, readIdentity then picks out the four
 * identity fields, and parseBatch reads the reports through parseEntry. Functions that take an
 * error string fill it whenever they return false. The pieces made by split are views into the
 * caller's text, so whatever is kept gets copied into strings. Nothing is remembered between
 * calls.
 */
#include "server/Report.h"

#include <charconv>

namespace kfs {

namespace {

// Digits give 0 to 15, so the negative result for any other character cannot be mistaken for one.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool percentDecode(std::string_view in, std::string& out)
{
    out.clear();
    // Decoding never lengthens the text, so this one allocation is enough.
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both digits must lie inside the text. In "a%2" the sign is at 1, and 1 + 2 reaches
            // the size 3, so the escape is refused before anything past the end is read.
            if (i + 2 >= in.size()) return false;
            int hi = hexValue(in[i + 1]);
            int lo = hexValue(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            // "%2C" gives 2 * 16 + 12 = 44, the comma. The two digits are then skipped, and the
            // loop steps over the last of the three characters.
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return true;
}

// Splits at every `sep`; "a||b" gives an empty middle piece.
std::vector<std::string_view> split(std::string_view s, char sep)
{
    // Even an empty text gives one (empty) piece, so callers may use the first and last element
    // without checking the size.
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        if (at == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

// Length of the UTF-8 sequence starting at s[i] (0 when it is not a valid
// one: stray continuation bytes, overlong forms, surrogates, past U+10FFFF).
size_t utf8Length(std::string_view s, size_t i)
{
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    // 0xC0 and 0xC1 could only begin overlong two-byte forms, so two-byte sequences start at 0xC2.
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    // The size must be tested before the loop, which reads up to s[i + n - 1].
    if (n == 0 || c > 0xF4 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    if (c == 0xE0 && b(i + 1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(i + 1) >= 0xA0) return 0;  // surrogates
    if (c == 0xF0 && b(i + 1) < 0x90) return 0;   // overlong
    if (c == 0xF4 && b(i + 1) >= 0x90) return 0;  // past U+10FFFF
    return n;
}

// Only an absent key is an error here; a key with an empty value passes, and the caller decides
// whether empty is allowed.
bool readValue(const QueryParams& params, const char* key, std::string& out, std::string& error)
{
    auto it = params.find(key);
    if (it == params.end()) {
        error = std::string("missing ") + key;
        return false;
    }
    out = it->second;
    return true;
}

// Checks the shape only, not the calendar: any 14 digits pass.
bool isTime(std::string_view s)
{
    return s.size() == 14 && isDigits(s, 14);
}

// "2,17,20240102030405" splits into three fields and gives kind 2, stage 17 and the last field as
// queuedAt. A false result may leave r partly filled.
bool parseEntry(std::string_view text, Report& r, std::string& error)
{
    if (text.empty()) {
        error = "empty entry";
        return false;
    }
    if (text.size() > kMaxEntryLength) {
        error = "entry too long";
        return false;
    }
    std::vector<std::string_view> f = split(text, ',');
    r = Report{};
    r.entry = std::string(text);
    if (f[0] == "1") {
        // The field count has to be settled before f[1] to f[3] are read.
        if (f.size() != 5) {
            error = "a first start has 5 fields";
            return false;
        }
        // The game type is checked but gets no field of its own in the report; it survives only
        // inside r.entry.
        if (!isDigits(f[1], 4)) {
            error = "bad game type";
            return false;
        }
        // isDigits refuses an empty text, so the permitted empty code is let through first. It
        // stays a string because ten digits may not fit an int.
        if (!f[2].empty() && !isDigits(f[2], 10)) {
            error = "bad version code";
            return false;
        }
        if (!isFieldText(f[3], kMaxChannelLength)) {
            error = "bad channel";
            return false;
        }
        r.kind = 1;
        r.versionCode = std::string(f[2]);
        r.channel = std::string(f[3]);
    } else if (f[0] == "2") {
        if (f.size() != 3) {
            error = "a battle start has 3 fields";
            return false;
        }
        // Six digits cap the stage at 999999. The lower bound needs its own test, since "0" is a
        // valid number to parseInt.
        if (!parseInt(f[1], 6, r.stage) || r.stage < 1) {
            error = "bad stage";
            return false;
        }
        r.kind = 2;
    } else {
        error = "unknown kind";
        return false;
    }
    // The time is the last field of either kind, f[4] or f[2], so one check serves both.
    if (!isTime(f.back())) {
        error = "bad time";
        return false;
    }
    r.queuedAt = std::string(f.back());
    return true;
}

}  // namespace

bool isDigits(std::string_view s, size_t maxDigits)
{
    if (s.empty() || s.size() > maxDigits) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Nine digits reach at most 999999999, which fits a 32-bit int; ten might not, so a larger
// maxDigits is refused outright. The digit check also keeps out the minus sign that from_chars
// would accept.
bool parseInt(std::string_view s, size_t maxDigits, int& out)
{
    if (!isDigits(s, maxDigits) || maxDigits > 9) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

bool isFieldText(std::string_view s, size_t max)
{
    // The limit counts bytes, not characters: 48 bytes hold 16 characters of three bytes each. An
    // empty text passes.
    if (s.size() > max) return false;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Every byte of a multi-byte character is 0x80 or above, so these comparisons cannot hit
        // the middle of one.
        if (c < 0x20 || c == 0x7F || c == ',' || c == '|' || c == ';') return false;
        size_t n = utf8Length(s, i);
        if (n == 0) return false;
        // C1 control characters (U+0080 to U+009F) are controls too.
        if (n == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) return false;
        i += n;
    }
    return true;
}

bool isNickname(std::string_view s)
{
    return !s.empty() && isFieldText(s, kMaxNicknameLength);
}

// Stricter than readIdentity, which accepts an empty userid.
bool isUserId(std::string_view s)
{
    return !s.empty() && isFieldText(s, kMaxIdLength);
}

bool decodeQuery(std::string_view raw, QueryParams& out, std::string& error)
{
    out.clear();
    if (raw.size() > kMaxQueryLength) {
        error = "query too long";
        return false;
    }
    if (raw.empty()) return true;
    std::string key, value;
    // Splitting comes before decoding, so an escaped "%26" or "%3D" stays part of a value and does
    // not act as a separator.
    for (std::string_view piece : split(raw, '&')) {
        if (piece.empty()) continue;
        size_t eq = piece.find('=');
        // Without a "=" the whole piece is the key and the value is empty. Only the first "="
        // separates: "a=1=2" gives the value "1=2".
        std::string_view k = piece.substr(0, eq);
        std::string_view v = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
        if (!percentDecode(k, key) || !percentDecode(v, value)) {
            error = "bad percent escape";
            return false;
        }
        if (key.empty()) {
            error = "empty key";
            return false;
        }
        // Keys are compared after decoding, so "a=1&%61=2" counts as a duplicate.
        if (!out.emplace(key, value).second) {
            error = "duplicate key " + printable(key, 16);
            return false;
        }
    }
    return true;
}

bool readIdentity(const QueryParams& params, Identity& out, std::string& error)
{
    // Evaluation stops at the first missing key, so error names that one.
    if (!readValue(params, "userid", out.userid, error) || !readValue(params, "uuid", out.uuid, error) ||
        !readValue(params, "gametype", out.gametype, error) ||
        !readValue(params, "channel", out.channel, error))
        return false;
    if (!isFieldText(out.userid, kMaxIdLength)) {
        error = "bad userid";
        return false;
    }
    if (!isFieldText(out.uuid, kMaxIdLength)) {
        error = "bad uuid";
        return false;
    }
    if (!isDigits(out.gametype, 4)) {
        error = "bad gametype";
        return false;
    }
    if (!isFieldText(out.channel, kMaxChannelLength)) {
        error = "bad channel";
        return false;
    }
    return true;
}

bool parseBatch(std::string_view batch, std::vector<Report>& out, std::string& error)
{
    out.clear();
    if (batch.empty()) {
        error = "empty batch";
        return false;
    }
    // Bounding the length before the split also bounds how many pieces split can produce.
    if (batch.size() > kMaxBatchLength) {
        error = "batch too long";
        return false;
    }
    std::vector<std::string_view> entries = split(batch, '|');
    if (entries.size() > kMaxEntries) {
        error = "too many entries";
        return false;
    }
    out.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        Report r;
        std::string why;
        if (!parseEntry(entries[i], r, why)) {
            error = "entry " + std::to_string(i + 1) + ": " + why;
            // Entries already parsed are dropped, so a caller never sees part of a batch.
            out.clear();
            return false;
        }
        out.push_back(std::move(r));
    }
    return true;
}

// Unlike parseBatch, a failure leaves the players of the earlier lines in out, so use the result
// only when this returns true.
bool parseSeed(std::string_view text, std::vector<SeedPlayer>& out, std::string& error)
{
    out.clear();
    std::vector<std::string_view> lines = split(text, '\n');
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        // Lets files with CRLF line ends through; otherwise the "\r" would end up in the stage
        // field and fail it.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        std::vector<std::string_view> f = split(line, ',');
        SeedPlayer p;
        // Skipped lines count too, so the number matches what an editor shows.
        std::string where = "line " + std::to_string(n + 1) + ": ";
        if (f.size() != 4) {
            error = where + "expected userid,nickname,hero,stage";
            return false;
        }
        if (!isUserId(f[0])) {
            error = where + "bad userid";
            return false;
        }
        if (!isNickname(f[1])) {
            error = where + "bad nickname";
            return false;
        }
        if (!parseInt(f[2], 2, p.hero) || p.hero > kMaxHero) {
            error = where + "bad hero";
            return false;
        }
        // Stage 0 is accepted here, while a battle report must have at least 1.
        if (!parseInt(f[3], 6, p.stage)) {
            error = where + "bad stage";
            return false;
        }
        p.userid = std::string(f[0]);
        p.nickname = std::string(f[1]);
        out.push_back(std::move(p));
    }
    return true;
}

std::string printable(std::string_view s, size_t max)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    size_t i = 0;
    // The limit is tested before each byte, so an escape is written whole and not cut in the
    // middle.
    for (; i < s.size() && out.size() < max; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The backslash is escaped as well, so a literal "\x0a" in the input cannot be confused
        // with an escaped line feed.
        if (c < 0x20 || c > 0x7E || c == '\\') {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (i < s.size()) out += "...";
    return out;
}

}  // namespace kfs
