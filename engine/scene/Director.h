#pragma once
// The director: the running scene, the frame step, the design resolution and
// the engine-wide services (scheduler, actions, touch and back-key dispatch).
//
// Frame order (step):
//   0. the wall clock moves on by dt when it follows the frames;
//   1. a scene asked for with replaceScene becomes the running scene (the old
//      one leaves the stage and is cleaned up);
//   2. actions, then timers, advance by dt (skipped while paused);
//   3. work handed over by other threads (post) runs, in posting order;
//   4. the scene is drawn when a renderer is set.
#include <functional>
#include <mutex>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Object.h"

namespace kf {

class ActionManager;
class BackKeyDispatcher;
class Scene;
class Scheduler;
class TouchDispatcher;

enum class ResolutionPolicy { ShowAll };

// Draws a scene; the render module provides one.
class SceneRenderer {
public:
    virtual ~SceneRenderer() = default;
    virtual void render(Scene* scene) = 0;
};

class Director {
public:
    static Director* getInstance();
    // Drops the scene and every service (tests start from a clean director);
    // work posted from other threads is kept for the next step.
    void reset();

    // The first scene enters at once; with a scene running this is replaceScene.
    void runWithScene(Ref<Scene> scene);
    // Takes effect at the start of the next frame. A null scene is ignored
    // (the running scene stays).
    void replaceScene(Ref<Scene> scene);
    // Makes a scene asked for with replaceScene the running one now, as the
    // start of a step would (the test harness uses it to switch scenes
    // without stepping time).
    void enterPendingScene() { swapScene(); }
    Scene* getRunningScene() const { return running_.get(); }

    void step(float dt);
    // Advances by the frame interval.
    void stepFrame() { step(animationInterval_); }
    void pause();   // the application went to the background
    void resume();  // and came back
    bool isPaused() const { return paused_; }
    unsigned long getFrameCount() const { return frames_; }
    // Seconds of game time stepped so far (the monotonic frame clock).
    double getTotalTime() const { return totalTime_; }

    // Runs where frames are not paced to real time (headless runs): every
    // step moves the wall clock (WallClock) on by its dt, at the start of
    // the step, so dates and reseeds see the simulated time. Off by default
    // and after reset(); the clock's starting time is WallClock::set's.
    void setWallClockFollowsFrames(bool on) { wallClockFollowsFrames_ = on; }
    bool wallClockFollowsFrames() const { return wallClockFollowsFrames_; }

    void setAnimationInterval(float s) { animationInterval_ = s; }
    float getAnimationInterval() const { return animationInterval_; }

    // Design resolution and the screen (frame) size in pixels.
    void setDesignResolutionSize(Size design, ResolutionPolicy policy = ResolutionPolicy::ShowAll);
    void setFrameSize(Size pixels);
    Size getFrameSize() const { return frameSize_; }
    Size getWinSize() const { return design_; }
    Size getVisibleSize() const { return design_; }
    Vec2 getVisibleOrigin() const { return {0, 0}; }
    // Uniform scale from design points to pixels and the letterbox offset.
    float getContentScale() const { return scale_; }
    Vec2 getViewportOffset() const { return offset_; }
    // Screen pixels (origin top left, y down) to design points.
    Vec2 convertScreenToDesign(Vec2 screen) const;

    Scheduler* getScheduler() const { return scheduler_; }
    ActionManager* getActionManager() const { return actions_; }
    TouchDispatcher* getTouchDispatcher() const { return touch_; }
    BackKeyDispatcher* getBackKeyDispatcher() const { return backKey_; }

    void setRenderer(SceneRenderer* r) { renderer_ = r; }
    SceneRenderer* getRenderer() const { return renderer_; }

    // Thread-safe: runs `fn` on the game thread during the next step.
    void post(std::function<void()> fn);

private:
    Director();
    void updateViewport();
    void swapScene();

    Ref<Scene> running_;
    Ref<Scene> next_;
    Scheduler* scheduler_ = nullptr;
    ActionManager* actions_ = nullptr;
    TouchDispatcher* touch_ = nullptr;
    BackKeyDispatcher* backKey_ = nullptr;
    SceneRenderer* renderer_ = nullptr;
    bool paused_ = false;
    bool wallClockFollowsFrames_ = false;
    unsigned long frames_ = 0;
    double totalTime_ = 0;
    float animationInterval_ = 1.0f / 60;
    Size design_{800, 480};
    Size frameSize_{800, 480};
    float scale_ = 1;
    Vec2 offset_;
    std::mutex postMutex_;
    std::vector<std::function<void()>> posted_, running_posted_;
};

}  // namespace kf
