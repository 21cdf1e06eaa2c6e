// The values the platform side hands over from its own threads reach the
// game state on the game thread.
#include <memory>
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

namespace {

// Records the analytics events and answers the identity getters.
class RecordingPlatform : public NonePlatform {
public:
    std::string getMyUUID() override { return "device-1"; }
    std::string getVercode() override { return "12"; }
    std::string getMMChannel() override { return "desktop"; }
    std::string getNickName() override { return "Nick"; }
    std::string getUserId() override { return "user-9"; }
    std::string getVerName() override { return "0.1.0"; }
    void sendCollection(int mode, const std::string& id, const std::string& message,
                        const std::string& flag) override
    {
        events->push_back(std::to_string(mode) + "/" + id + "/" + message + "/" + flag);
    }
    std::vector<std::string>* events = nullptr;
};

}  // namespace

TEST_F(PlatformValues, GameStateForwardsToTheCurrentPlatform)
{
    Data* d = load();
    // Without a platform every getter is empty, the game type is "0".
    EXPECT_EQ(d->getUserUUID_basic(), "");
    EXPECT_EQ(d->getUserVerName(), "");
    EXPECT_EQ(d->getUserGameType_basic(), "0");
    d->sendCollection(5, "1", "3", "0");  // dropped, no crash

    std::vector<std::string> events;
    auto platform = std::make_unique<RecordingPlatform>();
    platform->events = &events;
    Platform::install(std::move(platform));
    EXPECT_EQ(d->getUserUUID_basic(), "device-1");
    EXPECT_EQ(d->getUserVercode_basic(), "12");
    EXPECT_EQ(d->getUserGameChannel_basic(), "desktop");
    EXPECT_EQ(d->getUserNickName(), "Nick");
    EXPECT_EQ(d->getUserUserId(), "user-9");
    EXPECT_EQ(d->getUserVerName(), "0.1.0");
    EXPECT_EQ(d->getUserGameType_basic(), "0");
    d->sendCollection(5, "2", "4", "0");
    d->sendCollection(6, "1", "103", "250");
    EXPECT_EQ(events, (std::vector<std::string>{"5/2/4/0", "6/1/103/250"}));
    Platform::install(nullptr);
}
