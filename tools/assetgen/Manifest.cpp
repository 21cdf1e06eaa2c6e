/*
 * Turns manifest text into a flat list of entries, one line at a time. parse sorts a line's words
 * into an Entry by their form and collects its number ranges; expand then makes one copy per
 * combination of numbers, filling them into the name and values. Entries hand their parameters
 * back as text or numbers, with a fallback. Parsing stops at the first bad line, and entries added
 * from earlier lines stay in the list.
 */
#include "Manifest.h"

#include <cstdio>
#include <sstream>

namespace assetgen {

std::string Entry::get(const std::string& key, const std::string& def) const
{
    auto it = params.find(key);
    return it == params.end() ? def : it->second;
}

// strtod reads the longest numeric start, so "12px" gives 12, while an empty value or "abc" has
// none and gives def.
double Entry::num(const std::string& key, double def) const
{
    auto it = params.find(key);
    if (it == params.end()) return def;
    char* end = nullptr;
    double v = std::strtod(it->second.c_str(), &end);
    return end == it->second.c_str() ? def : v;
}

namespace {

std::string substitute(std::string s, const std::vector<int>& idx)
{
    for (size_t i = 0; i < idx.size(); ++i) {
        std::string key = "$" + std::to_string(i + 1);
        // Searching again from p cannot loop, since the inserted digits hold no "$".
        for (size_t p = s.find(key); p != std::string::npos; p = s.find(key, p))
            s.replace(p, key.size(), std::to_string(idx[i]));
    }
    return s;
}

std::string formatName(const std::string& family, const std::vector<int>& idx)
{
    std::string out;
    size_t k = 0;
    for (size_t i = 0; i < family.size(); ++i) {
        if (family.compare(i, 2, "%d") == 0 && k < idx.size()) {
            out += std::to_string(idx[k++]);
            ++i;
        } else {
            out += family[i];
        }
    }
    return out;
}

// cur holds the numbers chosen for the outer levels and is restored after each step. The last
// range runs fastest: 1-2 and 1-3 give (1,1), (1,2), (1,3), (2,1) and so on. With no ranges the
// prototype is added once, with an empty idx.
void expand(const Entry& proto, const std::vector<std::pair<int, int>>& ranges, size_t level, std::vector<int>& cur,
            std::vector<Entry>& out)
{
    if (level == ranges.size()) {
        Entry e = proto;
        e.idx = cur;
        e.name = formatName(proto.family, cur);
        for (auto& [k, v] : e.params) v = substitute(v, cur);
        out.push_back(std::move(e));
        return;
    }
    for (int v = ranges[level].first; v <= ranges[level].second; ++v) {
        cur.push_back(v);
        expand(proto, ranges, level + 1, cur, out);
        cur.pop_back();
    }
}

// "<digits><sep><digits>" exactly.
bool twoNumbers(const std::string& s, char sep, int& a, int& b)
{
    size_t p = s.find(sep);
    // At most six digits, so stoi below cannot overflow.
    auto digits = [](const std::string& t) { return !t.empty() && t.size() < 7 && t.find_first_not_of("0123456789") == std::string::npos; };
    if (p == std::string::npos || !digits(s.substr(0, p)) || !digits(s.substr(p + 1))) return false;
    a = std::stoi(s.substr(0, p));
    b = std::stoi(s.substr(p + 1));
    return true;
}

}  // namespace

bool Manifest::parse(const std::string& text, std::string& error)
{
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // The cut is made even inside a value, so no value can contain "#".
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream ls(line);
        std::vector<std::string> tok;
        for (std::string t; ls >> t;) tok.push_back(t);
        if (tok.empty()) continue;
        if (tok.size() < 2) {
            error = "line " + std::to_string(lineNo) + ": missing name";
            return false;
        }
        Entry e;
        e.kind = tok[0];
        e.family = tok[1];
        e.line = lineNo;
        std::vector<std::pair<int, int>> ranges;
        for (size_t i = 2; i < tok.size(); ++i) {
            int a = 0, b = 0;
            // A word's form decides its role, so "c=1-4" is a parameter and not a range: "c=1" is
            // not all digits.
            if (twoNumbers(tok[i], '-', a, b)) {
                ranges.emplace_back(a, b);
            } else if (twoNumbers(tok[i], 'x', a, b)) {
                e.w = a;
                e.h = b;
            } else if (auto eq = tok[i].find('='); eq != std::string::npos) {
                e.params[tok[i].substr(0, eq)] = tok[i].substr(eq + 1);
            } else if (e.recipe.empty()) {
                e.recipe = tok[i];
            } else {
                error = "line " + std::to_string(lineNo) + ": unexpected '" + tok[i] + "'";
                return false;
            }
        }
        size_t holes = 0;
        for (size_t p = e.family.find("%d"); p != std::string::npos; p = e.family.find("%d", p + 2)) ++holes;
        // Equal counts let formatName fill every "%d" and leave no range unused.
        if (holes != ranges.size()) {
            error = "line " + std::to_string(lineNo) + ": " + std::to_string(holes) + " %d but " +
                    std::to_string(ranges.size()) + " ranges";
            return false;
        }
        std::vector<int> cur;
        expand(e, ranges, 0, cur, entries);
    }
    return true;
}

}  // namespace assetgen
