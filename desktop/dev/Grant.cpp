/*
 * Turns a comma-separated grant text into a Grant and then adds that to the game state, as two
 * separate steps. parseGrant fills a local Grant and applyGrant a copy of the bag; each hands its
 * result over only after its last check has passed, so a failure leaves the caller's object as it
 * was.
 */
#include "desktop/dev/Grant.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "game/dialogs/Reward.h"
#include "game/state/Data.h"

namespace dev {

namespace {

constexpr long long kMaxItemId = 999;
constexpr long long kMaxItemCount = 100000;

// A plain decimal (digits only) from lo to hi.
bool parseNumber(const std::string& text, long long lo, long long hi, long long& out)
{
    // Eighteen digits at most stay below the long long limit (about 9.2e18), so the conversion
    // cannot overflow; leading zeros count towards the 18.
    if (text.empty() || text.size() > 18) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    errno = 0;
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (errno != 0 || v < lo || v > hi) return false;
    out = v;
    return true;
}

}  // namespace

bool parseGrant(const std::string& text, Grant& out, std::string& error)
{
    Grant g;
    if (text.empty()) {
        error = "nothing to grant";
        return false;
    }
    size_t start = 0;
    // `<=` lets an empty last part be seen: "coins=5," has 8 characters, start becomes 8, and the
    // empty part is refused as not KEY=VALUE. Without a further comma, start goes to size + 1 and
    // the loop ends.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? text.size() + 1 : comma + 1;
        size_t eq = part.find('=');
        std::string key = part.substr(0, eq);
        std::string value = eq == std::string::npos ? std::string() : part.substr(eq + 1);
        if (eq == std::string::npos || value.empty()) {
            error = "'" + part + "' is not KEY=VALUE";
            return false;
        }
        long long n = 0;
        if (key == "coins" || key == "crystals") {
            // The limit holds for one entry only. Repeated keys can add up past INT_MAX in the
            // long long sum, which applyGrant checks again.
            if (!parseNumber(value, 0, INT_MAX, n)) {
                error =
                    "'" + part + "': the amount must be a whole number from 0 to " + std::to_string(INT_MAX);
                return false;
            }
            (key == "coins" ? g.coins : g.crystals) += n;
        } else if (key == "item") {
            size_t colon = value.find(':');
            long long id = 0, count = 0;
            // For "3:20" the colon is at 1, giving id 3 and count 20. A second colon stays in the
            // count's text and fails the digits check.
            if (colon == std::string::npos || !parseNumber(value.substr(0, colon), 0, kMaxItemId, id) ||
                !parseNumber(value.substr(colon + 1), 1, kMaxItemCount, count)) {
                error = "'" + part + "': expected item=ID:COUNT, ID from 0 to " + std::to_string(kMaxItemId) +
                        ", COUNT from 1 to " + std::to_string(kMaxItemCount);
                return false;
            }
            g.items.emplace_back(static_cast<int>(id), static_cast<int>(count));
        } else {
            error = "unknown key '" + key + "' (coins, crystals, item)";
            return false;
        }
    }
    out = std::move(g);
    return true;
}

bool applyGrant(const Grant& grant, Data& data, std::string& error)
{
    // Added as long long, so 2147483647 + 1 gives 2147483648 and is refused below instead of
    // wrapping.
    const long long coins = data.coins + grant.coins;
    const long long crystals = data.crystals + grant.crystals;
    if (coins > INT_MAX || crystals > INT_MAX) {
        error = "the save would hold more coins or crystals than " + std::to_string(INT_MAX);
        return false;
    }
    // Room can run out halfway through the items, so they go into a copy, and `data` is written
    // only once all have fitted.
    std::vector<std::vector<int>> bag = data.bag;
    for (auto [id, count] : grant.items) {
        for (int k = 0; k < count; ++k) {
            if (!putIntoBag(bag, id)) {
                error = "the bag has no room for item " + std::to_string(id);
                return false;
            }
        }
    }
    data.coins = static_cast<int>(coins);
    data.crystals = static_cast<int>(crystals);
    data.bag = std::move(bag);
    return true;
}

}  // namespace dev
