/*
 * Holds the one current platform and a mailbox that carries texts from the platform's thread to
 * the game thread. Calls go to the installed platform, or to a built-in one that only logs when
 * none is installed. Posting overwrites a value not yet taken, so the game sees the latest text
 * and not a queue. The mailbox is guarded by its mutex; the installed platform has no lock.
 */
#include "game/net/Platform.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "engine/core/Log.h"

namespace {

NonePlatform& nonePlatform()
{
    static NonePlatform none;
    return none;
}

// The installed platform; null means the built-in "none".
std::unique_ptr<Platform>& installed()
{
    static std::unique_ptr<Platform> platform;
    return platform;
}

// Latest value of each setter, handed from the platform's thread to the game
// thread. `posted` lets the game thread skip the lock when nothing is new.
struct Mailbox {
    std::mutex mutex;
    std::string nickName, updateText;
    bool hasNickName = false, hasUpdateText = false;
    std::atomic<bool> posted{false};
};

Mailbox& mailbox()
{
    static Mailbox box;
    return box;
}

// The slot and flag passed in must be the mailbox's own, since its mutex is the one held here.
bool take(std::string& slot, bool& has, std::string& out)
{
    Mailbox& box = mailbox();
    std::lock_guard lock(box.mutex);
    if (!has) return false;
    out = std::move(slot);
    // A moved-from string has an unspecified value, so the slot is emptied explicitly.
    slot.clear();
    has = false;
    // Stays true while the other value still waits; otherwise hasPosted would hide it.
    box.posted.store(box.hasNickName || box.hasUpdateText, std::memory_order_release);
    return true;
}

}  // namespace

Platform& Platform::current()
{
    auto& platform = installed();
    return platform ? *platform : static_cast<Platform&>(nonePlatform());
}

// Hands the previous platform to the caller, who then owns it; references from current() last only
// as long as that object. Installing null brings back the built-in platform.
std::unique_ptr<Platform> Platform::install(std::unique_ptr<Platform> platform)
{
    return std::exchange(installed(), std::move(platform));
}

void Platform::postNickName(std::string text)
{
    Mailbox& box = mailbox();
    std::lock_guard lock(box.mutex);
    box.nickName = std::move(text);
    box.hasNickName = true;
    // Set under the lock, so that a take running at the same time can't overwrite it with an
    // outdated false.
    box.posted.store(true, std::memory_order_release);
}

void Platform::postUpdateText(std::string text)
{
    Mailbox& box = mailbox();
    std::lock_guard lock(box.mutex);
    box.updateText = std::move(text);
    box.hasUpdateText = true;
    box.posted.store(true, std::memory_order_release);
}

bool Platform::hasPosted()
{
    return mailbox().posted.load(std::memory_order_acquire);
}

bool Platform::takePostedNickName(std::string& out)
{
    Mailbox& box = mailbox();
    return take(box.nickName, box.hasNickName, out);
}

bool Platform::takePostedUpdateText(std::string& out)
{
    Mailbox& box = mailbox();
    return take(box.updateText, box.hasUpdateText, out);
}

void Platform::logCollection(int mode, const std::string& id, const std::string& message,
                             const std::string& flag)
{
    kf::log("the mode is %d, the id is %s, message %s,flag %s", mode, id.c_str(), message.c_str(),
            flag.c_str());
}

void Platform::logNoPlatformObject()
{
    kf::log("the showMessage method is not exits");
}

void NonePlatform::sendCollection(int mode, const std::string& id, const std::string& message,
                                  const std::string& flag)
{
    logCollection(mode, id, message, flag);
    logNoPlatformObject();
}

void NonePlatform::backButton()
{
    logNoPlatformObject();
}
