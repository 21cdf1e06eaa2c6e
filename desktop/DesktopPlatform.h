#pragma once
// The desktop platform: identity kept in the data directory, the build's
// version, channel "desktop", analytics events appended to a log file, and
// the Start menu's back key asking whether to quit.
//
// Files in the data directory:
//   "device.id"     the device id, a random UUID made on the first run
//   "user.id"       the user id, 16 random hex digits made on the first run
//   "analytics.log" one line per event: time, mode, id, message, flag,
//                   separated by tabs; moved to "analytics.log.1" past 1 MiB
// A damaged id file is replaced by a new id. When the directory cannot be
// written the ids made for this run are used and the failure is logged.
#include <functional>
#include <string>

#include "game/net/Platform.h"

class DesktopPlatform : public Platform {
public:
    struct Options {
        std::string dataDir;   // the writable directory
        std::string nickName;  // from the desktop settings; empty: the login name
        std::string versionName = defaultVersionName();
        // Headless runs have no one to ask: the back key is logged and ignored,
        // unless the run plays itself (autoplay), which answers "quit".
        bool headless = false;
        bool autoplay = false;
        // Asks the player whether to quit; true to quit. Default: an SDL
        // message box (a failed box counts as "stay").
        std::function<bool()> askQuit;
        // Leaves the program. Default: posts SDL_QUIT to the event queue, so
        // the main loop ends the way closing the window does.
        std::function<void()> quit;
        // Shows a message the player must read (saving is off). Default: an
        // SDL message box. Never called in headless runs.
        std::function<void(const std::string&)> showMessage;
    };

    explicit DesktopPlatform(Options options);

    std::string getMyUUID() override { return deviceId_; }
    std::string getVercode() override { return versionCodeOf(options_.versionName); }
    std::string getMMChannel() override { return "desktop"; }
    std::string getNickName() override { return nickName_; }
    std::string getUserId() override { return userId_; }
    std::string getVerName() override { return options_.versionName; }
    void sendCollection(int mode, const std::string& id, const std::string& message,
                        const std::string& flag) override;
    void backButton() override;
    void showMessage(const std::string& text) override;

    // The build's version name ("0.1.0").
    static std::string defaultVersionName();
    // "major.minor.patch" as the number major*10000 + minor*100 + patch in
    // decimal ("0.1.0" gives "100"); missing parts count 0; "0" when the name
    // does not start with a number.
    static std::string versionCodeOf(const std::string& versionName);
    // The user's login name, "" when none can be found.
    static std::string loginName();
    // A nickname fit to show and send: control characters dropped, at most
    // 32 bytes, cut at a character boundary.
    static std::string cleanNickName(const std::string& text);

    std::string analyticsLogPath() const { return dir_ + "analytics.log"; }

private:
    std::string dir_;  // the data directory, ending with '/'
    Options options_;
    std::string deviceId_, userId_, nickName_;
};
