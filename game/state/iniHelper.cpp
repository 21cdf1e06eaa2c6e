// The codec (split, join, conversions), file access and the load sequence.
#include "game/state/iniHelper.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/core/Log.h"
#include "engine/platform/BackgroundWriter.h"
#include "engine/platform/FileLock.h"
#include "engine/platform/FileUtils.h"
#include "game/state/ConfigCheck.h"
#include "game/state/ConfigLayout.h"
#include "game/state/Data.h"

// Cuts separator-joined text into vectors and joins it back, reads and writes files in the
// writable directory, and runs the startup load. The first getInstance() call triggers initData,
// which takes the directory lock, reads the report store unless another instance holds that lock,
// and then reads the configuration and the save record. The configuration must come before the
// record, because reading a record clamps its levels and ids against the configuration tables.
// What is loaded goes into the Data singleton, while configStatus_ keeps how the configuration
// load went. The configuration name and the held lock live in function-local statics, outside the
// instance.
iniHelper* iniHelper::instance_ = nullptr;

namespace {

// Built on first use, so code that sets the name during static initialisation finds it
// constructed. A new name matters only to a loadConfiguration that runs after it is set.
std::string& configName()
{
    static std::string name = "globalconfig.qel";
    return name;
}

// The report store is read from its end when it has grown past this: the
// newest reports are the ones kept (the queue holds 10000 of at most 512
// bytes).
constexpr size_t kMaxStoreBytes = 8u << 20;

// The files the game replaces with FileUtils::writeFileAtomic.
const char* const kWrittenFiles[] = {"rec.qel", "rec.qel.bak", "query.qel", "rec.qel.damaged",
                                     "rec.qel.bak.damaged"};

constexpr const char* kLockFile = "keepfire.lock";

// The lock together with the directory it was taken for, so that lockDataDirectory can tell a
// repeated call from one made after the writable path has changed.
struct HeldLock {
    std::unique_ptr<kf::FileLock> lock;
    std::string dir;
};

HeldLock& heldLock()
{
    static HeldLock held;
    return held;
}

// N separators give N + 1 pieces and empty pieces are kept: "1,,2" gives "1", "" and "2". Empty
// text gives one empty piece, not none, so callers that want an empty list must test for empty
// text first.
template <class Out, class Convert>
void splitInto(const std::string& text, const std::string& sep, Out& out, Convert convert)
{
    // Separators are one character; an empty separator cannot cut anything.
    if (sep.empty()) {
        out.push_back(convert(text));
        return;
    }
    size_t start = 0;
    for (size_t p = text.find(sep, start); p != std::string::npos; p = text.find(sep, start)) {
        out.push_back(convert(text.substr(start, p - start)));
        start = p + sep.size();
    }
    // The rest is pushed even when it is empty. The default save record ends in ";" and gets its
    // fifth section this way.
    out.push_back(convert(text.substr(start)));
}

// Undoes splitInto as long as no element contains the separator; nothing is escaped here. An empty
// vector joins to "", which splits back into one empty piece.
template <class T, class Show>
std::string join(const std::vector<T>& values, const std::string& sep, Show show)
{
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += sep;
        out += show(values[i]);
    }
    return out;
}

}  // namespace

iniHelper* iniHelper::getInstance()
{
    if (!instance_) {
        // The pointer is set before initData runs, so a getInstance() call made during the load
        // gets this object instead of starting a second load.
        instance_ = new iniHelper();
        instance_->initData();
    }
    return instance_;
}

void iniHelper::resetForTests()
{
    // Queued writes are flushed while the directory lock is still held; dropping the lock first
    // could let them land in a directory another process has taken.
    flushWrites();
    if (instance_) instance_->release();
    instance_ = nullptr;
    heldLock() = HeldLock{};
}

// May be called again: a lock already held on the same directory answers Held at once. The
// message, which may be null, is filled only for Busy and Unavailable.
iniHelper::DataLock iniHelper::lockDataDirectory(std::string* message)
{
    std::string dir = kf::FileUtils::getInstance()->getWritablePath();
    HeldLock& held = heldLock();
    if (held.lock && held.dir == dir) return DataLock::Held;
    kf::FileLock::Result result;
    std::string error;
    std::unique_ptr<kf::FileLock> lock = kf::FileLock::tryLock(dir + kLockFile, result, &error);
    switch (result) {
        case kf::FileLock::Result::Locked:
            // Also replaces, and so destroys, a lock object kept for an earlier directory.
            held = HeldLock{std::move(lock), dir};
            return DataLock::Held;
        case kf::FileLock::Result::Busy:
            if (message) *message = "another Keepfire is running on the data directory " + dir;
            return DataLock::Busy;
        case kf::FileLock::Result::Failed:
            break;
    }
    if (message) *message = "cannot lock the data directory " + dir + ": " + error;
    return DataLock::Unavailable;
}

void iniHelper::setConfigFileName(std::string name)
{
    configName() = std::move(name);
}
const std::string& iniHelper::configFileName()
{
    return configName();
}

void iniHelper::split(const std::string& text, const std::string& sep, std::vector<std::string>& out)
{
    splitInto(text, sep, out, [](std::string s) { return s; });
}

// Pieces are converted without checks: an empty or non-numeric one becomes 0. Code that must tell
// a broken value from a real 0 splits to strings and checks them first, as the save record reader
// does.
void iniHelper::split(const std::string& text, const std::string& sep, std::vector<int>& out)
{
    splitInto(text, sep, out, [](const std::string& s) { return string2int(s); });
}

std::string iniHelper::vector2string(const std::vector<int>& values, const std::string& sep)
{
    return join(values, sep, [](int v) { return int2string(v); });
}

std::string iniHelper::vector2string(const std::vector<std::string>& values, const std::string& sep)
{
    return join(values, sep, [](const std::string& s) { return s; });
}

// Entries are joined by "," and the values inside them by "|": {{-1, 0}, {5, 2}} becomes
// "-1|0,5|2".
std::string iniHelper::vector2string(const std::vector<std::vector<int>>& entries)
{
    return join(entries, ",", [](const std::vector<int>& e) { return vector2string(e, "|"); });
}

// Drops pieces that start with "#" but keeps empty ones, because the save record finds its
// sections by position and an empty section must still count.
std::vector<std::string> iniHelper::FixVectorData(const std::vector<std::string>& pieces)
{
    std::vector<std::string> out;
    for (const auto& p : pieces)
        if (p.empty() || p[0] != '#') out.push_back(p);
    return out;
}

// Parsing stops at the first character that does not fit: "12ab" gives 12 and "ab" gives 0. Where
// long has 64 bits, "4294967297" narrows to 1, so range checks belong before this call.
int iniHelper::string2int(const std::string& s)
{
    // atoi as the C library does it (strtol narrowed to int), without atoi's
    // undefined behaviour on overflow.
    return static_cast<int>(std::strtol(s.c_str(), nullptr, 10));
}

// Unlike string2int, a number out of range saturates to LONG_MAX or LONG_MIN.
long iniHelper::string2long(const std::string& s)
{
    return std::strtol(s.c_str(), nullptr, 10);
}

float iniHelper::string2float(const std::string& s)
{
    // Parsed as a double first, so that "1e39", which no float can hold, is still seen as a finite
    // number above FLT_MAX and caught below.
    double d = std::strtod(s.c_str(), nullptr);
    // Narrowing a double beyond the float range is undefined; saturate to
    // infinity as the hardware would.
    if (d > FLT_MAX) return HUGE_VALF;
    if (d < -FLT_MAX) return -HUGE_VALF;
    return static_cast<float>(d);
}

std::string iniHelper::int2string(int v)
{
    // The longest 32-bit value, "-2147483648", takes 11 characters and the terminator.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", v);
    return buf;
}

std::string iniHelper::long2string(long v)
{
    // The longest 64-bit value takes 20 characters and the terminator.
    char buf[24];
    std::snprintf(buf, sizeof buf, "%ld", v);
    return buf;
}

std::string iniHelper::char2string(const char* s)
{
    return s ? std::string(s) : std::string();
}

// The search resumes after the inserted text, so replacing "a" with "aa" ends instead of matching
// its own output. An empty `from` would match everywhere and is refused.
void iniHelper::string_replace(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty()) return;
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
}

// Line breaks are removed wherever they stand, so text wrapped over several lines reads as one.
// The UTF-8 byte order mark goes too, since it would otherwise stick to the first value.
std::string iniHelper::fixString(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n') out += c;
    if (out.empty()) return out;
    if (out.size() >= 3 && static_cast<unsigned char>(out[0]) == 0xEF &&
        static_cast<unsigned char>(out[1]) == 0xBB && static_cast<unsigned char>(out[2]) == 0xBF)
        return out.substr(3);
    return out;
}

std::string iniHelper::logExcerpt(const std::string& text)
{
    constexpr size_t kShown = 200;
    if (text.size() <= kShown) return text;
    return text.substr(0, kShown) + "... (" + std::to_string(text.size()) + " bytes)";
}

// Missing, unreadable, oversized and empty files all return "", so the caller cannot tell them
// apart; loadConfiguration reports them as one problem.
std::string iniHelper::readDataFromFile(const std::string& name)
{
    std::string path = kf::FileUtils::getInstance()->fullPathForFilename(name);
    kf::FileRead r = path.empty() ? kf::FileRead{} : kf::FileUtils::readFileLimited(path, kConfigMaxBytes);
    if (r.status == kf::FileRead::Status::TooLarge) {
        kf::log("%s has more than %zu bytes: not read", path.c_str(), kConfigMaxBytes);
        return {};
    }
    if (!r.ok() || r.data.empty()) {
        kf::log("wo  kao haishi  mei you wenjian ");
        return {};
    }
    return fixString(r.data);
}

// Every failure returns "", and an oversized file is not read in part, unlike in loadQueryStore.
std::string iniHelper::readSaveDataFromFile(const std::string& name)
{
    std::string path = kf::FileUtils::getInstance()->getWritablePath() + name;
    kf::FileRead r = kf::FileUtils::readFileLimited(path, kMaxStoreBytes);
    if (r.status == kf::FileRead::Status::TooLarge)
        kf::log("%s has more than %zu bytes: not read", name.c_str(), kMaxStoreBytes);
    if (r.status == kf::FileRead::Status::Unreadable)
        kf::log("%s cannot be read: %s", name.c_str(), r.error.c_str());
    if (!r.ok()) return {};
    std::string text = fixString(r.data);
    kf::log("has read content = %s", logExcerpt(text).c_str());
    return text;
}

// The result matters to Data::M2F, which takes the text as the last good record only after a
// successful write.
bool iniHelper::writeDataToFile(const std::string& name, const std::string& text)
{
    std::string path = kf::FileUtils::getInstance()->getWritablePath() + name;
    return kf::FileUtils::writeFileAtomic(path, text);
}

// The path is resolved now, on the calling thread, not when the write happens. The caller learns
// nothing of the outcome.
void iniHelper::writeDataToFileLater(const std::string& name, std::string text)
{
    std::string path = kf::FileUtils::getInstance()->getWritablePath() + name;
    kf::BackgroundWriter::getInstance()->writeLater(path, std::move(text));
}

void iniHelper::flushWrites()
{
    kf::BackgroundWriter::getInstance()->flush();
}

void iniHelper::initQueryData(const std::string& text)
{
    kf::log("init Query Data");
    // An empty store is an empty queue (not one empty query).
    std::vector<std::string> pieces;
    if (!text.empty()) split(text, ";", pieces);
    // Damaged entries (control characters, a separator inside, too long)
    // would be sent as they are, or cut the next batch apart: dropped. Empty
    // ones are the queue's to drop before a batch.
    std::vector<std::string> list;
    size_t damaged = 0;
    for (auto& p : pieces) {
        if (p.empty() || Data::isWholeQuery(p))
            list.push_back(std::move(p));
        else
            ++damaged;
    }
    if (damaged) kf::log("query.qel: %zu damaged reports dropped", damaged);
    Data::getInstance()->setHttpQuery_save(list);
}

void iniHelper::loadQueryStore()
{
    Data* d = Data::getInstance();
    std::string path = kf::FileUtils::getInstance()->getWritablePath() + "query.qel";
    kf::FileRead r = kf::FileUtils::readFileLimited(path, kMaxStoreBytes, kf::FileUtils::Keep::Tail);
    std::string text;
    switch (r.status) {
        case kf::FileRead::Status::Missing:
            break;
        case kf::FileRead::Status::Unreadable:
            // Writing would replace the reports it holds.
            kf::log("query.qel cannot be read: %s; the report store is not written in this run",
                    r.error.c_str());
            // The load still goes on, with an empty queue.
            d->storeWritable_ = false;
            break;
        case kf::FileRead::Status::TooLarge: {
            // The newest reports are at the end; the first piece read is cut.
            size_t cut = r.data.find(';');
            // A tail of "ef;gh;ij" becomes "gh;ij". Without any separator the whole tail is one
            // cut report, and nothing is kept.
            text = cut == std::string::npos ? std::string() : r.data.substr(cut + 1);
            kf::log("query.qel has more than %zu bytes: only its newest reports are read", kMaxStoreBytes);
            break;
        }
        case kf::FileRead::Status::Ok:
            text = std::move(r.data);
            break;
    }
    text = fixString(text);
    if (!text.empty()) kf::log("has read content = %s", logExcerpt(text).c_str());
    initQueryData(text);
}

void iniHelper::loadConfiguration()
{
    const std::string& name = configFileName();
    std::string config = readDataFromFile(name);
    configStatus_ = ConfigStatus{};
    configStatus_.loaded = true;
    configStatus_.file = name;
    std::vector<std::string> problems;
    if (config.empty()) {
        problems.push_back("the file is missing, empty or too large");
    } else if (std::string p = configSizeProblem(config); !p.empty()) {
        problems.push_back(p);  // never split
    } else {
        // The data is loaded before it is checked, and nothing here undoes it when problems are
        // found; configStatus_.usable is what tells the two cases apart.
        initGlobalData(config);
        problems = configProblems(config, name);
    }
    configStatus_.usable = problems.empty();
    if (!problems.empty()) {
        configStatus_.problem = problems[0];
        kf::log("configuration %s cannot be used: %s%s", name.c_str(), problems[0].c_str(),
                problems.size() > 1 ? " (and more)" : "");
    }
}

void iniHelper::initData()
{
    defaultSaveRecord();  // the default record exists from here on
    Data* d = Data::getInstance();
    std::string lockMessage;
    DataLock lock = lockDataDirectory(&lockMessage);
    if (lock == DataLock::Busy) {
        // The other instance owns the files: reading them is safe, writing
        // would lose what it writes. Its report queue is its own to send.
        d->turnSavingOff(lockMessage + "; this one goes on without saving", true);
    } else {
        // Without a lock the game still reads the store and saving stays on, but temporary files
        // are left alone, as another process might be writing them.
        if (lock == DataLock::Unavailable) kf::log("%s", lockMessage.c_str());
        if (lock == DataLock::Held) {
            // Nobody else writes here: what an interrupted write left is stale.
            std::string dir = kf::FileUtils::getInstance()->getWritablePath();
            int removed = 0;
            for (const char* f : kWrittenFiles) removed += kf::FileUtils::removeStaleTemporaries(dir + f);
            if (removed) kf::log("removed %d temporary files of interrupted writes", removed);
        }
        loadQueryStore();
    }
    loadConfiguration();
    loadSaveRecord();
}
