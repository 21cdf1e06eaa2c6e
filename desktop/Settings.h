#pragma once
// The desktop program's own settings, kept in the data directory as
// "settings.ini" (one `key = value` a line, '#' comments):
//
//   music-volume = 100        0 to 100, multiplies the game's music switch
//   effects-volume = 100      0 to 100, multiplies it for sound effects
//   fullscreen = 0            1: the window starts full screen
//   window-size = 800x480     the window's size in points
//   window-position = 80,60   its top-left corner on the desktop
//
// A missing file or key keeps the default (no size or position: 800 x 480,
// centred); an unknown key or a bad value is logged and skipped. The file is
// written whole (a temporary file renamed over it) when the program ends or
// a flag changes a value.
#include <string>

struct Settings {
    static constexpr const char* kFileName = "settings.ini";

    int musicVolume = 100;
    int effectsVolume = 100;
    bool fullscreen = false;
    bool hasSize = false;
    int width = 0, height = 0;
    bool hasPosition = false;
    int x = 0, y = 0;

    // Reads `text` (the file's contents); bad lines are logged with their
    // number and skipped.
    static Settings parse(const std::string& text);
    std::string format() const;

    // `dir` is the data directory (with or without a trailing '/').
    static Settings load(const std::string& dir);
    bool save(const std::string& dir) const;
    static std::string pathIn(const std::string& dir);

    bool operator==(const Settings&) const = default;
};
