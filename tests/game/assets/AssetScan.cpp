/*
 * Scans C++ source text for string literals that look like asset names, and turns printf-style
 * names into the concrete files they can stand for. The scanner is a single forward pass that
 * recognises just enough of the language to tell strings from comments and character literals.
 * Expansion works from a table of number ranges, which must be parsed first and is looked up by
 * the whole family name. No state is kept between calls; failures to expand are passed back as
 * text.
 */
#include "AssetScan.h"

#include <cctype>
#include <sstream>

namespace assetscan {

namespace {

bool looksLikeAsset(const std::string& s)
{
    static const char* exts[] = {".png", ".jpg", ".plist", ".ExportJson", ".fnt", ".ogg", ".mp3"};
    if (s.empty() || s.find_first_of(" \t\n") != std::string::npos) return false;
    // The prefix alone is 9 characters, so "soundnew/" by itself is a folder and not a name.
    // Anything longer counts, whatever its extension.
    if (s.rfind("soundnew/", 0) == 0 && s.size() > 9) return true;
    for (const char* e : exts) {
        std::string_view ext(e);
        // The strict length test refuses a literal that is nothing but an extension, such as
        // ".png".
        if (s.size() > ext.size() && s.compare(s.size() - ext.size(), ext.size(), ext) == 0) return true;
    }
    return false;
}

// R"( opens a raw string only as a whole token or after an encoding prefix.
bool rawPrefixOk(std::string_view src, size_t i)
{
    if (i == 0) return true;
    char p = src[i - 1];
    bool ident = std::isalnum(static_cast<unsigned char>(p)) || p == '_';
    // Accepts the last character of the prefixes L, u, U and u8; after any other identifier
    // character the R merely ends a longer word.
    return !ident || p == 'L' || p == 'u' || p == 'U' || p == '8';
}

}  // namespace

std::vector<std::string> assetLiterals(std::string_view src)
{
    std::vector<std::string> out;
    size_t i = 0, n = src.size();
    while (i < n) {
        char c = src[i];
        if (c == '/' && i + 1 < n && src[i + 1] == '/') {
            while (i < n && src[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && src[i + 1] == '*') {
            size_t end = src.find("*/", i + 2);
            i = end == std::string_view::npos ? n : end + 2;
        } else if (c == '\'') {
            // A character literal ('"' must not open a string).
            ++i;
            while (i < n && src[i] != '\'') i += (src[i] == '\\') ? 2 : 1;
            // The index may now lie past the end after an unfinished literal; the outer loop's
            // bound handles that.
            ++i;
        } else if (c == 'R' && i + 1 < n && src[i + 1] == '"' && rawPrefixOk(src, i)) {
            size_t open = src.find('(', i + 2);
            if (open == std::string_view::npos) break;
            // The closing mark includes the delimiter: for R"x(wide.mp3)x" it is )x", so a plain
            // )" inside the body doesn't end it.
            std::string close = ")" + std::string(src.substr(i + 2, open - i - 2)) + "\"";
            size_t end = src.find(close, open + 1);
            std::string body(src.substr(open + 1, (end == std::string_view::npos ? n : end) - open - 1));
            if (looksLikeAsset(body)) out.push_back(body);
            i = end == std::string_view::npos ? n : end + close.size();
        } else if (c == '"') {
            std::string s;
            ++i;
            // Stopping at a line end keeps an unclosed quote from swallowing the lines after it.
            while (i < n && src[i] != '"' && src[i] != '\n') {
                if (src[i] == '\\' && i + 1 < n) {
                    char e = src[i + 1];
                    s += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                    i += 2;
                } else {
                    s += src[i++];
                }
            }
            ++i;
            if (looksLikeAsset(s)) out.push_back(s);
        } else {
            ++i;
        }
    }
    return out;
}

Families parseFamilies(std::string_view text)
{
    Families out;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string name, range;
        if (!(ls >> name)) continue;
        // The entry is made even when no range follows, and a family listed twice gathers the
        // ranges of both lines in order.
        auto& ranges = out[name];
        while (ls >> range) {
            size_t dash = range.find('-');
            if (dash == std::string::npos) continue;
            // Both ends are inclusive, so "1-3" becomes the pair 1 and 3. Each half must start
            // with a number, or stoi throws.
            ranges.emplace_back(std::stoi(range.substr(0, dash)), std::stoi(range.substr(dash + 1)));
        }
    }
    return out;
}

// Integer conversions with length modifiers ("%ld", "%i", "%u") read as "%d".
std::string normalizeConversions(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        size_t j = i + 1;
        while (j < s.size() && (s[j] == 'l' || s[j] == 'h' || s[j] == 'z')) ++j;
        if (j < s.size() && (s[j] == 'd' || s[j] == 'i' || s[j] == 'u')) {
            out += "%d";
            i = j;
        } else {
            // Other conversions stay as written, so expandName can still see and refuse them.
            out += s[i];
        }
    }
    return out;
}

std::vector<std::string> expandName(const std::string& written, const Families& families, std::string& problem)
{
    const std::string name = normalizeConversions(written);
    size_t pct = name.find('%');
    if (pct == std::string::npos) return {name};
    for (size_t p = pct; p != std::string::npos; p = name.find('%', p + 2))
        if (p + 1 >= name.size() || name[p + 1] != 'd') {
            problem = name + ": only %d conversions can be checked";
            return {};
        }
    // The lookup uses the normalised name, so the table itself must spell its families with "%d".
    auto it = families.find(name);
    if (it == families.end()) {
        problem = name + ": the generated set declares no range for this family";
        return {};
    }
    // Starts with one empty prefix for the first conversion to extend. For "heroT%d_%d.png" with
    // 1-2 twice, the first round gives heroT1 and heroT2, the second heroT1_1, heroT1_2, heroT2_1
    // and heroT2_2, and the tail ".png" is added last.
    std::vector<std::string> out{""};
    size_t k = 0, last = 0;
    for (size_t p = name.find("%d"); p != std::string::npos; p = name.find("%d", p + 2), ++k) {
        // The k-th conversion takes the k-th range; surplus ranges are ignored, but a missing one
        // is an error.
        if (k >= it->second.size()) {
            problem = name + ": more %d than declared ranges";
            return {};
        }
        std::vector<std::string> next;
        for (auto& prefix : out)
            for (int v = it->second[k].first; v <= it->second[k].second; ++v)
                next.push_back(prefix + name.substr(last, p - last) + std::to_string(v));
        out.swap(next);
        last = p + 2;
    }
    for (auto& s : out) s += name.substr(last);
    return out;
}

}  // namespace assetscan
