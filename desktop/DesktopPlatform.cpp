/*
 * Gives the game its identity, event log and message boxes on a desktop machine. The constructor
 * does the setup: it settles the data directory, fills in SDL defaults for callbacks left empty,
 * then loads or makes both ids and picks a nickname. Both ids go through one loader that takes a
 * maker and a checker, and what a maker produces must pass its checker, or the id would change on
 * every run. Events are appended to a log in the same directory, and the back key reaches the quit
 * callback by way of the headless and autoplay flags.
 */
#include "desktop/DesktopPlatform.h"

#include <SDL.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string_view>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"

#ifndef KF_VERSION_NAME
#define KF_VERSION_NAME "0.1.0"
#endif

namespace {

// In bytes, 1048576. The size is compared before an event is appended, so the file may pass the
// limit by the event that crosses it.
constexpr std::uintmax_t kAnalyticsLogLimit = 1u << 20;

// Random hex digits from the system's entropy source (never lrand48: that
// generator belongs to the game's rules).
std::string randomHex(size_t digits)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device source;
    std::string out;
    while (out.size() < digits) {
        // One draw supplies up to eight digits, lowest four bits first, so 32 digits take four
        // draws and 16 take two.
        unsigned value = source();
        for (int i = 0; i < 8 && out.size() < digits; ++i, value >>= 4) out.push_back(kHex[value & 0xF]);
    }
    return out;
}

// A version 4 UUID: 8-4-4-4-12 hex digits.
std::string makeDeviceId()
{
    std::string h = randomHex(32);
    // In a version 4 UUID the digit at index 12 is the version and the one at index 16 must be 8,
    // 9, a or b. The character code picks which: '0' is 48, 48 % 4 is 0, giving '8'; 'a' is 97,
    // giving '9'.
    h[12] = '4';
    h[16] = "89ab"[h[16] % 4];
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
           h.substr(20);
}

std::string makeUserId()
{
    return randomHex(16);
}

bool isHex(char c)
{
    // Lower case only, as randomHex writes it; an id file edited to upper case counts as damaged.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool isDeviceId(std::string_view s)
{
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        // The dashes follow 8, 12, 16 and 20 digits, each index shifted by the dashes before it.
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !isHex(s[i])) return false;
    }
    return true;
}

bool isUserId(std::string_view s)
{
    if (s.size() != 16) return false;
    for (char c : s)
        if (!isHex(c)) return false;
    return true;
}

// The id kept in `path`; a missing or damaged file gets a new id written.
std::string loadOrMakeId(const std::string& path, std::string (*make)(), bool (*valid)(std::string_view))
{
    std::string text = kf::FileUtils::getInstance()->getFileData(path);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // The line ending is stripped first, because the checkers demand an exact length and the file
    // is written with a newline.
    if (valid(text)) return text;
    // Empty text is the ordinary first run, so only a file with unusable content is reported.
    if (!text.empty()) kf::log("%s is damaged: making a new id", path.c_str());
    std::string id = make();
    if (!kf::FileUtils::writeFileAtomic(path, id + "\n"))
        kf::log("%s cannot be written: the id lasts for this run only", path.c_str());
    return id;
}

// Tabs and line breaks inside a value would split the event's line.
std::string oneField(const std::string& value)
{
    std::string out = value;
    // The cast keeps UTF-8 bytes from 0x80 up out of the test; as negative chars they would
    // compare below 0x20 and turn into spaces.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}

bool sdlAskQuit()
{
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Stay"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Quit"},
    };
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.title = "Keepfire";
    box.message = "Leave the game?";
    box.numbuttons = 2;
    box.buttons = buttons;
    // Starts as "Stay", and only button 1 quits, so closing the box without choosing also stays.
    int pressed = 0;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) {
        kf::log("cannot ask whether to quit (%s): staying", SDL_GetError());
        return false;
    }
    return pressed == 1;
}

void sdlShowMessage(const std::string& text)
{
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, "Keepfire", text.c_str(), nullptr) != 0)
        kf::log("cannot show a message (%s)", SDL_GetError());
}

void sdlQuit()
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

}  // namespace

DesktopPlatform::DesktopPlatform(Options options) : options_(std::move(options))
{
    // The order matters: the path needs its final slash before file names are joined to it, and
    // the directory must exist before the ids are written. Read options_ here, since the parameter
    // has been moved from.
    dir_ = options_.dataDir;
    if (dir_.empty()) dir_ = kf::FileUtils::getInstance()->getWritablePath();
    if (dir_.back() != '/') dir_ += '/';
    kf::FileUtils::createDirectories(dir_);
    if (!options_.askQuit) options_.askQuit = sdlAskQuit;
    if (!options_.quit) options_.quit = sdlQuit;
    if (!options_.showMessage) options_.showMessage = sdlShowMessage;
    deviceId_ = loadOrMakeId(dir_ + "device.id", makeDeviceId, isDeviceId);
    userId_ = loadOrMakeId(dir_ + "user.id", makeUserId, isUserId);
    nickName_ = cleanNickName(options_.nickName);
    if (nickName_.empty()) nickName_ = cleanNickName(loginName());
}

std::string DesktopPlatform::defaultVersionName()
{
    return KF_VERSION_NAME;
}

std::string DesktopPlatform::versionCodeOf(const std::string& versionName)
{
    // "1.12.3" gives 10000 + 1200 + 3 = 11203. Parsing stops at the first character that is
    // neither a digit nor a dot after digits, so "1.2-beta" gives 10200. A part takes at most four
    // digits; a fifth ends the parse.
    long code = 0;
    const char* p = versionName.c_str();
    for (int part = 0; part < 3; ++part) {
        long value = 0;
        int digits = 0;
        for (; *p >= '0' && *p <= '9' && digits < 4; ++p, ++digits) value = value * 10 + (*p - '0');
        if (digits == 0) break;
        code += value * (part == 0 ? 10000 : part == 1 ? 100 : 1);
        if (*p != '.') break;
        ++p;
    }
    return std::to_string(code);
}

std::string DesktopPlatform::loginName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // Holds the strings that entry points to, so it must live until pw_name has been copied into
    // the returned string. sysconf gives -1 when it has no figure, hence the fallback size.
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
        *found->pw_name)
        return found->pw_name;
    for (const char* name : {"USER", "LOGNAME"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return {};
}

std::string DesktopPlatform::cleanNickName(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out.push_back(c);
    if (out.size() > 32) {
        // out[cut] is the first byte to be dropped. While it is a UTF-8 continuation byte the cut
        // would split a character, so it moves back: with a three-byte character at 30 to 32, cut
        // goes from 32 to 30.
        size_t cut = 32;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

void DesktopPlatform::sendCollection(int mode, const std::string& id, const std::string& message,
                                     const std::string& flag)
{
    logCollection(mode, id, message, flag);
    const std::string path = analyticsLogPath();
    std::error_code error;
    // On failure file_size returns the largest value, which passes the comparison, so the error
    // check is what keeps a missing log from being renamed. The rename replaces an earlier ".1"
    // file, so one old log is kept.
    if (std::filesystem::file_size(path, error) > kAnalyticsLogLimit && !error)
        std::filesystem::rename(path, path + ".1", error);
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (!file) {
        kf::log("%s cannot be written: event dropped", path.c_str());
        return;
    }
    std::fprintf(file, "%s\t%d\t%s\t%s\t%s\n", kf::WallClock::format("%Y%m%d%H%M%S").c_str(), mode,
                 oneField(id).c_str(), oneField(message).c_str(), oneField(flag).c_str());
    std::fclose(file);
}

void DesktopPlatform::showMessage(const std::string& text)
{
    // The text is in the log already; a headless run has no one to show it to
    // and must not wait for a box to be closed.
    if (options_.headless) return;
    options_.showMessage(text);
}

void DesktopPlatform::backButton()
{
    kf::log("the showMessage method is exits");
    // Both headless cases return before askQuit, which could otherwise block a run that has nobody
    // to answer.
    if (options_.headless && options_.autoplay) {
        kf::log("back key on the Start menu: autoplay, quitting");
        options_.quit();
        return;
    }
    if (options_.headless) {
        kf::log("back key on the Start menu: headless, no one to ask, staying");
        return;
    }
    if (options_.askQuit()) {
        kf::log("back key on the Start menu: quitting");
        options_.quit();
    }
}
