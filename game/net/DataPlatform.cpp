// The game state's calls to the platform side, through the current Platform.
#include "game/net/Platform.h"
#include "game/state/Data.h"

std::string Data::getUserUUID_basic() { return Platform::current().getMyUUID(); }
std::string Data::getUserVercode_basic() { return Platform::current().getVercode(); }
std::string Data::getUserGameType_basic() { return "0"; }
std::string Data::getUserGameChannel_basic() { return Platform::current().getMMChannel(); }
// Collects posted values first, so a waiting name reaches nickName, but the result is what the
// platform itself reports, not that field.
std::string Data::getUserNickName()
{
    collectPlatformValues();
    return Platform::current().getNickName();
}
std::string Data::getUserUserId() { return Platform::current().getUserId(); }
std::string Data::getUserVerName() { return Platform::current().getVerName(); }

void Data::sendCollection(int mode, const std::string& id, const std::string& message, const std::string& flag)
{
    Platform::current().sendCollection(mode, id, message, flag);
}

void Data::saveNickName(const std::string& text) { nickName = text; }
void Data::saveUpdateText(const std::string& text) { updateText = text; }

// Moves values posted by the platform's thread into the game state, so it belongs on the game
// thread. The first test avoids the lock when nothing waits; each take then reports on its own
// whether its value was there, as often only one was posted.
void Data::collectPlatformValues()
{
    if (!Platform::hasPosted()) return;
    std::string value;
    if (Platform::takePostedNickName(value)) saveNickName(value);
    if (Platform::takePostedUpdateText(value)) saveUpdateText(value);
}
