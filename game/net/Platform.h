#pragma once
// The platform side of the application: device and user identity, version and
// channel, analytics events and the Start menu's back-key decision.
//
// One implementation is current at a time. Until a host installs its own
// (the Android library at load time, the desktop program at start-up) the
// current one is the "none" platform, whose getters all yield "".
//
// Every call is made on the game thread and blocks until the platform side
// returns. Nothing a platform returns is trusted: callers percent-encode the
// identity values before they go into a URL, and never use them as paths.
#include <memory>
#include <string>

class Platform {
public:
    virtual ~Platform() = default;

    // Failure results: each getter yields "" on any failure (no platform
    // object, no such method, an empty text), except getVerName, which yields
    // "0.1.0" when the platform object exists but has no version-name method.
    virtual std::string getMyUUID() = 0;     // device id
    virtual std::string getVercode() = 0;    // version code
    virtual std::string getMMChannel() = 0;  // distribution channel
    virtual std::string getNickName() = 0;   // player nickname (ranking)
    virtual std::string getUserId() = 0;     // user id
    virtual std::string getVerName() = 0;    // version name ("Ver:%s")

    // An analytics event: mode and three texts. Dropped (after the log line)
    // when there is no platform object.
    virtual void sendCollection(int mode, const std::string& id, const std::string& message,
                                const std::string& flag) = 0;

    // The back key on the Start menu: the platform decides, typically whether
    // to leave the application.
    virtual void backButton() = 0;

    // Something the player must hear of that the game has no screen for
    // (saving is off for this run, for instance). The text is in the log
    // already; a platform with a way to show it does. Default: nothing more.
    virtual void showMessage(const std::string& text) { (void)text; }

    // The current implementation; the "none" platform until one is installed.
    static Platform& current();
    // Makes `platform` current and returns the previous one (null when the
    // previous one was the built-in "none" platform). A null argument
    // restores "none". Game thread only; callers must not keep references
    // from current() across an install.
    static std::unique_ptr<Platform> install(std::unique_ptr<Platform> platform);

    // Values the platform side pushes into the game (the nickname and the
    // update text). The platform may post them from any thread; the game
    // thread collects them. post* keeps only the latest value of each.
    static void postNickName(std::string text);
    static void postUpdateText(std::string text);
    // One atomic load: true when something was posted since the last take.
    static bool hasPosted();
    // Game thread: moves the value posted since the last take into `out` and
    // returns true; returns false (out untouched) when nothing new was posted.
    static bool takePostedNickName(std::string& out);
    static bool takePostedUpdateText(std::string& out);

    // The log lines every implementation writes: the event before it is
    // sent, and the failure to obtain the platform object.
    static void logCollection(int mode, const std::string& id, const std::string& message,
                              const std::string& flag);
    static void logNoPlatformObject();
};

// The platform of a host that provides none: every getter "", the version
// name too; events and the back key are logged and dropped.
class NonePlatform : public Platform {
public:
    std::string getMyUUID() override { return {}; }
    std::string getVercode() override { return {}; }
    std::string getMMChannel() override { return {}; }
    std::string getNickName() override { return {}; }
    std::string getUserId() override { return {}; }
    std::string getVerName() override { return {}; }
    void sendCollection(int mode, const std::string& id, const std::string& message,
                        const std::string& flag) override;
    void backButton() override;
};
