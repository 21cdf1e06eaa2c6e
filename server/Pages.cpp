// What the service shows: the ranking's reply for the game and the status
// page for the operator.
#include <algorithm>
#include <cstdio>

#include "server/Service.h"

namespace kfs {

namespace {

// Counted in bytes, not characters; shownName may return fewer so as not to split a character.
constexpr size_t kShortIdLength = 8;

// A field of the ranking reply cannot hold the reply's separators; the
// stores never keep them, this only makes sure.
std::string field(const std::string& s)
{
    std::string out = s;
    // The separators are ASCII and never occur inside a multi-byte UTF-8 character, so replacing
    // single bytes leaves other characters whole.
    for (char& c : out)
        if (c == ',' || c == '|' || c == ';') c = '_';
    return out;
}

// Escapes text for element content and quoted attributes. One pass over the input, so the
// ampersand of a replacement is not escaped again: "a<b" becomes "a&lt;b".
std::string html(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Takes the day as a yyyymmdd number: 20240305 / 10000 is 2024, 20240305 / 100 % 100 is 3 and
// 20240305 % 100 is 5, giving "2024-03-05".
std::string dayText(int day)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day / 10000, day / 100 % 100, day % 100);
    return text;
}

// The class names store, figures and n are written by statusPage, so a rename has to be made in
// both places.
const char* const kStyle = R"css(
body { font: 15px/1.4 sans-serif; margin: 2em auto; max-width: 46em; color: #222; background: #fbf8f2; }
h1 { font-size: 1.5em; margin-bottom: 0.2em; }
h2 { font-size: 1.15em; margin-top: 1.6em; }
.store { color: #777; font-size: 0.9em; }
.figures span { display: inline-block; margin-right: 2em; }
.figures b { font-size: 1.4em; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: 0.25em 0.6em; border-bottom: 1px solid #e2dccf; }
th { background: #efe8d8; }
th.n, td.n { text-align: right; font-variant-numeric: tabular-nums; }
code { font-size: 0.9em; color: #555; }
)css";

}  // namespace

std::string shownName(const RankRow& row)
{
    if (!row.nickname.empty()) return row.nickname;
    // Cut on a character boundary.
    size_t cut = std::min(kShortIdLength, row.userid.size());
    // Bytes of the form 10xxxxxx continue a UTF-8 character. If one fills bytes 6 to 8, the cut
    // moves from 8 to 6 and drops it whole. An id of eight bytes or fewer is kept entire, and the
    // size test stops the loop from looking past its end.
    while (cut > 0 && cut < row.userid.size() && (static_cast<unsigned char>(row.userid[cut]) & 0xC0) == 0x80)
        --cut;
    return row.userid.substr(0, cut);
}

// Rows are joined by '|', each with five comma-separated fields: rank, user id, shown name, hero,
// stage. An empty ranking gives an empty string.
std::string formatRanking(const Ranking& ranking)
{
    std::string out;
    auto add = [&](const std::string& row) {
        // An empty `out` means the first row, since a row is never empty itself.
        if (!out.empty()) out += '|';
        out += row;
    };
    for (const RankRow& r : ranking.top)
        add(std::to_string(r.rank) + "," + field(r.userid) + "," + field(shownName(r)) + "," +
            std::to_string(r.hero) + "," + std::to_string(r.stage));
    // Reference rows keep the five positions but carry no identity or hero: rank 100 at stage 7
    // becomes "100,,,0,7".
    for (const RankRow& r : ranking.reference)
        add(std::to_string(r.rank) + ",,,0," + std::to_string(r.stage));
    return out;
}

// Text from outside goes through html; the numbers and dayText's output need no escaping.
std::string statusPage(const Status& status, const std::string& storeName)
{
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Keepfire service</title>"
        "<style>";
    out += kStyle;
    out += "</style></head><body>\n<h1>Keepfire service</h1>\n<p class=\"store\">Store: " + html(storeName) +
           "</p>\n";
    out += "<p class=\"figures\"><span><b>" + std::to_string(status.players) +
           "</b> players</span><span><b>" + std::to_string(status.reports) + "</b> reports</span></p>\n";

    out += "<h2>Reports per day (UTC, last 14 days)</h2>\n";
    if (status.days.empty()) {
        out += "<p>No reports in these days.</p>\n";
    } else {
        out +=
            "<table><tr><th>Day</th><th class=\"n\">First starts</th><th class=\"n\">Battle "
            "starts</th></tr>\n";
        // Rows follow the order of status.days; days absent from it are not filled in.
        for (const DayCount& d : status.days)
            out += "<tr><td>" + dayText(d.day) + "</td><td class=\"n\">" + std::to_string(d.firstStarts) +
                   "</td><td class=\"n\">" + std::to_string(d.battleStarts) + "</td></tr>\n";
        out += "</table>\n";
    }

    out += "<h2>Top 20</h2>\n";
    if (status.ranking.top.empty()) {
        out += "<p>Nobody has started a battle yet.</p>\n";
    } else {
        out +=
            "<table><tr><th class=\"n\">Rank</th><th>Player</th><th>User id</th><th class=\"n\">Hero</th><th "
            "class=\"n\">Stage</th></tr>\n";
        // Escaping comes after shownName has shortened the id; the other way round, the cut could
        // split an entity such as "&amp;".
        for (const RankRow& r : status.ranking.top)
            out += "<tr><td class=\"n\">" + std::to_string(r.rank) + "</td><td>" + html(shownName(r)) +
                   "</td><td><code>" + html(r.userid) + "</code></td><td class=\"n\">" +
                   std::to_string(r.hero) + "</td><td class=\"n\">" + std::to_string(r.stage) +
                   "</td></tr>\n";
        out += "</table>\n";
    }
    out += "</body></html>\n";
    return out;
}

}  // namespace kfs
