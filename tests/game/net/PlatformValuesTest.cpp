// The values the platform side hands over from its own threads reach the
// game state on the game thread.
#include <thread>

#include "game/net/Platform.h"
#include "tests/game/state/StateFixture.h"

class PlatformValues : public StateFixture {};

TEST_F(PlatformValues, PostedNicknameAndUpdateTextReachTheGameState)
{
    Data* d = load();
    EXPECT_EQ(d->updateText, "0");
    std::thread platformThread([] {
        Platform::postNickName("Ren\xC3\xA9");
        Platform::postUpdateText("update 2");
    });
    platformThread.join();
    EXPECT_EQ(d->nickName, "");  // nothing is taken behind the game's back
    d->M2F();
    EXPECT_EQ(d->nickName, "Ren\xC3\xA9");
    EXPECT_EQ(d->updateText, "update 2");
    // Later posts replace the value at the next collection point.
    Platform::postNickName("Second");
    d->getUserNickName();
    EXPECT_EQ(d->nickName, "Second");
    EXPECT_EQ(d->updateText, "update 2");
}
