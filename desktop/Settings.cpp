/*
 * Turns settings text into a Settings value and back. load hands the file's text to parse, which
 * starts from the defaults and takes over values that pass the range checks; save writes what
 * format produces. The keys and separators in format must match those parse accepts, or a saved
 * setting is lost at the next start.
 */
#include "desktop/Settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"

namespace {

// Positions may be negative (a screen left of the primary one); sizes and
// volumes may not. Far beyond any desktop either way.
constexpr long kCoordinateLimit = 1000000;

std::string trim(const std::string& s)
{
    // '\r' counts as blank, so files with Windows line ends read the same.
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// Writes `out` only on success, so a refused value leaves the caller's number as it was.
bool parseInt(const std::string& text, long low, long high, int& out)
{
    // strtol would read empty text as 0 with nothing left over, and "music-volume =" would mute
    // the music.
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // Text left over ("80%" stops at '%') or a number too big for long is refused. The range check
    // comes before the cast, so the limits must fit an int.
    if (*end != '\0' || errno != 0 || v < low || v > high) return false;
    out = int(v);
    return true;
}

// "A<sep>B" as two ints within the limits.
bool parsePair(const std::string& text, char sep, long low, long high, int& a, int& b)
{
    // Splits at the first separator and trims both halves: "80, -60" gives 80 and -60.
    const size_t at = text.find(sep);
    return at != std::string::npos && parseInt(trim(text.substr(0, at)), low, high, a) &&
           parseInt(trim(text.substr(at + 1)), low, high, b);
}

}  // namespace

Settings Settings::parse(const std::string& text)
{
    Settings s;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Without a '#', find returns npos and substr keeps the whole line.
        line = trim(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            kf::log("settings: line %d: not a 'key = value' line", number);
            continue;
        }
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        bool ok = false;
        int flag = 0;
        if (key == "music-volume") {
            ok = parseInt(value, 0, 100, s.musicVolume);
        } else if (key == "effects-volume") {
            ok = parseInt(value, 0, 100, s.effectsVolume);
        } else if (key == "fullscreen") {
            ok = parseInt(value, 0, 1, flag);
            if (ok) s.fullscreen = flag == 1;
        } else if (key == "window-size") {
            // With "800xabc" the width is already stored when the height fails, so width and
            // height mean something only while hasSize is true.
            ok = parsePair(value, 'x', 1, kCoordinateLimit, s.width, s.height);
            s.hasSize = ok;
        } else if (key == "window-position") {
            ok = parsePair(value, ',', -kCoordinateLimit, kCoordinateLimit, s.x, s.y);
            s.hasPosition = ok;
        } else {
            kf::log("settings: line %d: unknown setting \"%s\"", number, key.c_str());
            continue;
        }
        if (!ok) kf::log("settings: line %d: bad value for \"%s\", the default is kept", number, key.c_str());
    }
    return s;
}

std::string Settings::format() const
{
    std::string out = "# Keepfire's desktop settings, written when the game ends.\n";
    out += "music-volume = " + std::to_string(musicVolume) + "\n";
    out += "effects-volume = " + std::to_string(effectsVolume) + "\n";
    out += std::string("fullscreen = ") + (fullscreen ? "1" : "0") + "\n";
    // Left out when unset, so that the next load also finds no size.
    if (hasSize) out += "window-size = " + std::to_string(width) + "x" + std::to_string(height) + "\n";
    if (hasPosition) out += "window-position = " + std::to_string(x) + "," + std::to_string(y) + "\n";
    return out;
}

std::string Settings::pathIn(const std::string& dir)
{
    // An empty folder gives the bare file name, relative to the working directory.
    if (dir.empty()) return kFileName;
    return dir + (dir.back() == '/' ? "" : "/") + kFileName;
}

Settings Settings::load(const std::string& dir)
{
    std::FILE* f = std::fopen(pathIn(dir).c_str(), "rb");
    if (!f) return Settings{};  // the first run, or the file was deleted
    std::string text;
    char buf[4096];
    // A settings file is a few lines: anything past 64 KiB is not one.
    for (size_t n; text.size() < 65536 && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    return parse(text);
}

bool Settings::save(const std::string& dir) const
{
    return kf::FileUtils::writeFileAtomic(pathIn(dir), format());
}
