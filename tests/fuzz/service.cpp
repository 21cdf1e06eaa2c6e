// The game service's request reading: any query text is decoded, its
// identity and batch checked, and whatever is accepted cannot break the
// ranking's reply or the status page. The same input is also read as a
// seed file.
#include "server/Service.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "server/Report.h"

namespace {

size_t count(const std::string& s, char c)
{
    size_t n = 0;
    for (char x : s) n += x == c;
    return n;
}

std::string pageOf(const std::string& userid, const std::string& nickname)
{
    kfs::Status status;
    status.ranking.top.push_back({1, userid, nickname, 0, 1});
    return kfs::statusPage(status, "fuzz");
}

// A reply row made of accepted values keeps its five fields, and the status
// page holds no markup of theirs: as many tags as with plain values.
void checkShown(const std::string& userid, const std::string& nickname)
{
    kfs::Ranking r;
    r.top.push_back({1, userid, nickname, 0, 1});
    std::string reply = kfs::formatRanking(r);
    if (count(reply, '|') != 0 || count(reply, ',') != 4) __builtin_trap();
    if (count(pageOf(userid, nickname), '<') != count(pageOf("u", "n"), '<')) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);

    kfs::QueryParams params;
    std::string error;
    if (kfs::decodeQuery(text, params, error)) {
        if (text.size() > kfs::kMaxQueryLength) __builtin_trap();
        kfs::Identity id;
        if (kfs::readIdentity(params, id, error)) {
            for (const std::string* v : {&id.userid, &id.uuid, &id.channel})
                if (!kfs::isFieldText(*v, kfs::kMaxIdLength)) __builtin_trap();
            if (!kfs::isDigits(id.gametype, 4)) __builtin_trap();
            checkShown(id.userid, id.uuid);
        }
        auto batch = params.find("i");
        std::vector<kfs::Report> reports;
        if (batch != params.end() && kfs::parseBatch(batch->second, reports, error)) {
            if (reports.empty() || reports.size() > kfs::kMaxEntries) __builtin_trap();
            std::string joined;
            for (const kfs::Report& r : reports) {
                if (r.kind != 1 && r.kind != 2) __builtin_trap();
                if (r.kind == 2 && (r.stage < 1 || r.stage > kfs::kMaxStage)) __builtin_trap();
                if (r.queuedAt.size() != 14 || r.entry.size() > kfs::kMaxEntryLength) __builtin_trap();
                if (r.entry.find_first_of(std::string("|;\0", 3)) != std::string::npos) __builtin_trap();
                joined += (joined.empty() ? "" : "|") + r.entry;
            }
            if (joined != batch->second) __builtin_trap();
        }
    }

    // The input as a batch of its own and as a seed file.
    std::vector<kfs::Report> reports;
    (void)kfs::parseBatch(text, reports, error);
    std::vector<kfs::SeedPlayer> players;
    if (kfs::parseSeed(text, players, error))
        for (const kfs::SeedPlayer& p : players) {
            if (!kfs::isUserId(p.userid) || !kfs::isNickname(p.nickname)) __builtin_trap();
            checkShown(p.userid, p.nickname);
        }
    (void)kfs::printable(text, 64);
    return 0;
}
