#include "engine/scene/Director.h"

#include <algorithm>

#include "engine/actions/ActionManager.h"
#include "engine/core/Clock.h"
#include "engine/input/Touch.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scheduler.h"

namespace kf {

Director* Director::getInstance()
{
    // Never destroyed: nodes that outlive main() still reach their services.
    static Director* instance = new Director();
    return instance;
}

Director::Director()
{
    scheduler_ = new Scheduler();
    actions_ = new ActionManager();
    touch_ = new TouchDispatcher();
    backKey_ = new BackKeyDispatcher();
}

void Director::reset()
{
    Ref<Scene> old = std::move(running_);
    next_ = nullptr;
    if (old) {
        if (old->isRunning()) old->onExit();
        old->cleanup();
        old = nullptr;
    }
    // Null the pointers before deleting: destructors that run meanwhile
    // (nodes released by the services) must not reach a half-deleted service.
    auto* s = std::exchange(scheduler_, nullptr);
    auto* a = std::exchange(actions_, nullptr);
    auto* t = std::exchange(touch_, nullptr);
    auto* b = std::exchange(backKey_, nullptr);
    delete a;
    delete s;
    delete t;
    delete b;
    scheduler_ = new Scheduler();
    actions_ = new ActionManager();
    touch_ = new TouchDispatcher();
    backKey_ = new BackKeyDispatcher();

    renderer_ = nullptr;
    paused_ = false;
    wallClockFollowsFrames_ = false;
    frames_ = 0;
    totalTime_ = 0;
    animationInterval_ = 1.0f / 60;
    design_ = {800, 480};
    frameSize_ = {800, 480};
    updateViewport();
    // Work posted from other threads (HTTP completions) is owed to whoever
    // asked for it and is kept for the next step: dropped, a request would
    // never complete for its caller. What it calls holds its targets weakly.
}

void Director::runWithScene(Ref<Scene> scene)
{
    if (!scene) return;
    if (running_) {
        replaceScene(std::move(scene));
        return;
    }
    running_ = std::move(scene);
    running_->onEnter();
    if (running_ && running_->isRunning()) running_->onEnterTransitionDidFinish();
}

void Director::replaceScene(Ref<Scene> scene)
{
    if (!scene) return;
    next_ = std::move(scene);
}

void Director::swapScene()
{
    if (!next_) return;
    Ref<Scene> old = std::move(running_);
    running_ = std::move(next_);
    if (old) {
        if (old->isRunning()) old->onExit();
        old->cleanup();
        old = nullptr;
    }
    Ref<Scene> now = running_;  // onEnter may already ask for another scene
    now->onEnter();
    if (now->isRunning()) now->onEnterTransitionDidFinish();
}

void Director::step(float dt)
{
    if (wallClockFollowsFrames_ && dt > 0) WallClock::advance(dt);
    swapScene();
    if (!paused_) {
        const Ticks t = toTicks(dt);
        // Timers scheduled from action callbacks wait for the next frame.
        scheduler_->beginFrame();
        actions_->update(t);
        scheduler_->update(t);
        scheduler_->endFrame();
        totalTime_ += dt;
    }
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        running_posted_.swap(posted_);
    }
    // Work posted while these run waits for the next step.
    for (auto& fn : running_posted_)
        if (fn) fn();
    running_posted_.clear();
    if (renderer_ && running_) renderer_->render(running_.get());
    ++frames_;
}

void Director::pause()
{
    paused_ = true;
}

void Director::resume()
{
    paused_ = false;
}

void Director::post(std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(postMutex_);
    posted_.push_back(std::move(fn));
}

void Director::setDesignResolutionSize(Size design, ResolutionPolicy)
{
    if (design.width > 0 && design.height > 0) design_ = design;
    updateViewport();
}

void Director::setFrameSize(Size pixels)
{
    frameSize_ = pixels;
    updateViewport();
}

void Director::updateViewport()
{
    // Show all: the whole design area, uniformly scaled, centred between bars.
    if (frameSize_.width <= 0 || frameSize_.height <= 0) {
        scale_ = 1;
        offset_ = {0, 0};
        return;
    }
    scale_ = std::min(frameSize_.width / design_.width, frameSize_.height / design_.height);
    offset_ = {(frameSize_.width - design_.width * scale_) / 2,
               (frameSize_.height - design_.height * scale_) / 2};
}

Vec2 Director::convertScreenToDesign(Vec2 screen) const
{
    const float x = (screen.x - offset_.x) / scale_;
    const float yDown = (screen.y - offset_.y) / scale_;
    return {x, design_.height - yDown};
}

}  // namespace kf
