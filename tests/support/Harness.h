#pragma once
// The test harness every engine and game test uses: a deterministic stage on
// which a test runs a scene, steps frames, touches the screen and reads the
// log.
//
//   class MyTest : public kf::test::SceneTest {};
//   TEST_F(MyTest, SplashMovesOn) {
//       runScene(Logo::scene());
//       advance(3.0);                      // 180 frames of exactly 1/60 s
//       EXPECT_NE(getRunningScene(), ...);
//       tap({400, 240});                   // design points, origin bottom left
//       EXPECT_TRUE(logContains("..."));
//   }
//
// What a Stage does:
//  - construction: resets the Director (no scene, fresh scheduler, actions,
//    touch and back-key dispatchers, 800 x 480 design size, 1/60 s interval,
//    not paused), drops every notification observer, fixes the wall clock at
//    kDefaultWallClock, seeds srand48(1) and captures the engine log;
//  - destruction: resets the Director again (the scene leaves the stage and is
//    released while the test's objects still exist), restores the previous log
//    sink and the system clock.
// Frames are stepped through Director::step, so the frame order is the real
// one: scene swap, actions, timers, posted work, drawing (when a renderer is
// set). Touches go straight to the touch dispatcher, as the platform layer
// sends them, and are delivered before the call returns.
//
// Set KF_TEST_LOG=1 in the environment to echo captured log lines to stderr.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Node.h"

namespace kf::test {

constexpr float kFrame = 1.0f / 60;
// 2024-06-15 12:00:00 UTC, a Saturday.
constexpr int64_t kDefaultWallClock = 1718452800;

class Stage {
public:
    Stage();
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // Scenes -------------------------------------------------------------
    // Makes `scene` the running scene now (entering it); a running scene is
    // replaced at once, without waiting for a frame. Returns the scene.
    Scene* runScene(Ref<Scene> scene);
    // Wraps `node` in a fresh scene, runs that scene and returns it.
    Scene* runNode(Ref<Node> node, int zOrder = 0, int tag = -1);
    Scene* getRunningScene() const { return Director::getInstance()->getRunningScene(); }
    // Resets the Director now: the running scene leaves the stage and is
    // released (the destructor does this too).
    void endScene();

    // Time ---------------------------------------------------------------
    // One frame of `dt` seconds (the whole Director step).
    void step(float dt = kFrame);
    void stepFrames(int frames, float dt = kFrame);
    // Steps whole frames of `dt` until at least `seconds` have passed: the
    // frame count is exact in ticks (advance(0.1) at 1/60 s is 6 frames).
    // Returns the number of frames stepped.
    int advance(double seconds, float dt = kFrame);
    // Steps frames until `done` holds (checked before each frame) or
    // `maxSeconds` have passed; returns whether `done` came true.
    bool stepUntil(const std::function<bool()>& done, double maxSeconds, float dt = kFrame);

    // Input (design points, origin bottom left) ---------------------------
    void touchBegin(Vec2 p, int id = 0);
    void touchMove(Vec2 p, int id = 0);
    void touchEnd(Vec2 p, int id = 0);
    void touchCancel(Vec2 p, int id = 0);
    // Begin and end at the same point, no frame in between.
    void tap(Vec2 p, int id = 0);
    // Begin at `from`, `moves` evenly spaced moves ending at `to`, end at
    // `to`; `framesBetween` frames are stepped after each event but the last.
    void drag(Vec2 from, Vec2 to, int moves = 4, int framesBetween = 0, int id = 0);
    void backKey();

    // Wall clock ---------------------------------------------------------
    void setWallClock(int64_t secondsSinceEpoch, int millis = 0);
    // Fixes the clock at a local date and time (mktime in the process's TZ).
    void setLocalTime(int year, int month, int day, int hour = 12, int minute = 0, int second = 0);

    // Log ------------------------------------------------------------------
    const std::vector<std::string>& logLines() const { return log_; }
    bool logContains(std::string_view text) const;  // any line containing text
    size_t logCount(std::string_view text) const;   // lines containing text
    void clearLog() { log_.clear(); }

    // Finding nodes ----------------------------------------------------------
    // Follows child tags from `root`: findByTags(scene, {3, 1, 2}) is
    // root->getChildByTag(3)->getChildByTag(1)->getChildByTag(2), or null
    // when a step is missing. An empty path yields root.
    static Node* findByTags(Node* root, std::initializer_list<int> path);
    // The same from the running scene.
    Node* find(std::initializer_list<int> path) const { return findByTags(getRunningScene(), path); }
    // First node with this tag anywhere below root (depth first, children in
    // list order), or null.
    static Node* findDescendantByTag(Node* root, int tag);

private:
    std::vector<std::string> log_;
    LogSink previousSink_;
};

// GoogleTest fixture over a Stage. TearDown ends the scene (onExit, cleanup,
// release) while the fixture's own members still exist, so nodes may write
// into them on their way out; a fixture that overrides TearDown calls
// SceneTest::TearDown() last.
class SceneTest : public ::testing::Test, public Stage {
protected:
    void TearDown() override { endScene(); }
};

// A layer that records what reaches it; tests of input use it.
class RecordingLayer : public Layer {
public:
    static Ref<RecordingLayer> create(int priority = 0, bool swallows = true, bool claims = true);
    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;
    void onBackKey() override;

    // "began", "moved", "ended", "cancelled", "back", in order of arrival.
    std::vector<std::string> events;
    std::vector<Vec2> locations;  // the touch location of each touch event
    bool claims = true;           // what onTouchBegan answers
    // Runs at the start of each handler (tests that change things mid-dispatch).
    std::function<void(const std::string& event)> onEvent;
};

}  // namespace kf::test
