/*
 * Drives the engine's singletons from a test: scenes, frames and touches pass straight through to
 * the Director and its dispatchers, so what they cause has happened when the call returns. The
 * time helpers all end in step(), and the compound gestures are built from the single touch calls.
 * Director, notifications, wall clock and log sink are shared by the whole process, so two Stages
 * alive at once would disturb each other.
 */
#include "tests/support/Harness.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "engine/core/Clock.h"
#include "engine/core/Notifications.h"
#include "engine/core/Ticks.h"
#include "engine/input/Touch.h"

namespace kf::test {

Stage::Stage()
{
    Director::getInstance()->reset();
    NotificationCenter::getInstance()->reset();
    WallClock::clearRunSeed();
    WallClock::set(kDefaultWallClock);
    srand48(1);
    const bool echo = std::getenv("KF_TEST_LOG") != nullptr;
    // The sink captures this and writes to log_, so it must be uninstalled before the Stage is
    // gone.
    previousSink_ = setLogSink([this, echo](const std::string& line) {
        log_.push_back(line);
        if (echo) std::fprintf(stderr, "[log] %s\n", line.c_str());
    });
}

Stage::~Stage()
{
    // Resetting comes before the sink is restored, so lines logged while the scene leaves still
    // reach log_.
    Director::getInstance()->reset();
    NotificationCenter::getInstance()->reset();
    setLogSink(std::move(previousSink_));
    WallClock::clearRunSeed();
    WallClock::reset();
}

void Stage::endScene()
{
    Director::getInstance()->reset();
}

Scene* Stage::runScene(Ref<Scene> scene)
{
    Director* d = Director::getInstance();
    if (d->getRunningScene()) {
        d->replaceScene(scene);
        d->enterPendingScene();  // the swap of the next frame, without the frame
    } else {
        d->runWithScene(scene);
    }
    return d->getRunningScene();
}

Scene* Stage::runNode(Ref<Node> node, int zOrder, int tag)
{
    Ref<Scene> scene = Scene::create();
    scene->addChild(node, zOrder, tag);
    return runScene(scene);
}

void Stage::step(float dt)
{
    Director::getInstance()->step(dt);
}

void Stage::stepFrames(int frames, float dt)
{
    for (int i = 0; i < frames; ++i) step(dt);
}

int Stage::advance(double seconds, float dt)
{
    const Ticks total = toTicks(seconds);
    const Ticks frame = toTicks(dt);
    if (total <= 0 || frame <= 0) return 0;
    // Rounds up in whole ticks, free of float drift: a total of 100 with frames of 30 gives (100 +
    // 29) / 30 = 4 frames.
    const int frames = static_cast<int>((total + frame - 1) / frame);
    stepFrames(frames, dt);
    return frames;
}

bool Stage::stepUntil(const std::function<bool()>& done, double maxSeconds, float dt)
{
    const Ticks frame = toTicks(dt);
    // A frame of zero ticks would never move t forward, so the condition is tested once and
    // nothing is stepped.
    if (frame <= 0) return done();
    for (Ticks t = 0; t < toTicks(maxSeconds); t += frame) {
        if (done()) return true;
        step(dt);
    }
    // Catches a condition that came true in the very last step.
    return done();
}

void Stage::touchBegin(Vec2 p, int id)
{
    Director::getInstance()->getTouchDispatcher()->touchBegan(id, p);
}
void Stage::touchMove(Vec2 p, int id)
{
    Director::getInstance()->getTouchDispatcher()->touchMoved(id, p);
}
void Stage::touchEnd(Vec2 p, int id)
{
    Director::getInstance()->getTouchDispatcher()->touchEnded(id, p);
}
void Stage::touchCancel(Vec2 p, int id)
{
    Director::getInstance()->getTouchDispatcher()->touchCancelled(id, p);
}

void Stage::tap(Vec2 p, int id)
{
    touchBegin(p, id);
    touchEnd(p, id);
}

void Stage::drag(Vec2 from, Vec2 to, int moves, int framesBetween, int id)
{
    touchBegin(from, id);
    stepFrames(framesBetween);
    for (int i = 1; i <= moves; ++i) {
        // Four moves give t = 0.25, 0.5, 0.75 and 1, so the last lands on the end point. With no
        // moves the touch goes from begin straight to end.
        const float t = static_cast<float>(i) / static_cast<float>(moves);
        touchMove(from + (to - from) * t, id);
        stepFrames(framesBetween);
    }
    touchEnd(to, id);
}

void Stage::backKey()
{
    Director::getInstance()->getBackKeyDispatcher()->dispatch();
}

void Stage::setWallClock(int64_t seconds, int millis)
{
    WallClock::set(seconds, millis);
}

void Stage::setLocalTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0: June 2024 is 124 and 5.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    WallClock::set(static_cast<int64_t>(std::mktime(&tm)));
}

bool Stage::logContains(std::string_view text) const
{
    return logCount(text) > 0;
}

size_t Stage::logCount(std::string_view text) const
{
    size_t n = 0;
    for (auto& line : log_)
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

Node* Stage::findByTags(Node* root, std::initializer_list<int> path)
{
    Node* n = root;
    for (int tag : path) {
        // Tested before each descent, so a missing child ends the walk with null.
        if (!n) return nullptr;
        n = n->getChildByTag(tag);
    }
    return n;
}

Node* Stage::findDescendantByTag(Node* root, int tag)
{
    if (!root) return nullptr;
    for (auto& c : root->getChildren()) {
        if (c->getTag() == tag) return c.get();
        // A child's whole subtree is searched before its next sibling, so a deep match can win
        // over a later direct child. The root's own tag is not tested.
        if (Node* d = findDescendantByTag(c.get(), tag)) return d;
    }
    return nullptr;
}

Ref<RecordingLayer> RecordingLayer::create(int priority, bool swallows, bool claims)
{
    Ref<RecordingLayer> l = makeInit<RecordingLayer>();
    l->setTouchPriority(priority);
    l->setSwallowsTouches(swallows);
    l->claims = claims;
    l->setTouchEnabled(true);
    l->setBackKeyEnabled(true);
    return l;
}

bool RecordingLayer::onTouchBegan(Touch* touch)
{
    // The callback runs before the event is recorded, so it sees the list without the current
    // entry.
    if (onEvent) onEvent("began");
    events.push_back("began");
    locations.push_back(touch->getLocation());
    return claims;
}

void RecordingLayer::onTouchMoved(Touch* touch)
{
    if (onEvent) onEvent("moved");
    events.push_back("moved");
    locations.push_back(touch->getLocation());
}

void RecordingLayer::onTouchEnded(Touch* touch)
{
    if (onEvent) onEvent("ended");
    events.push_back("ended");
    locations.push_back(touch->getLocation());
}

void RecordingLayer::onTouchCancelled(Touch* touch)
{
    if (onEvent) onEvent("cancelled");
    events.push_back("cancelled");
    locations.push_back(touch->getLocation());
}

void RecordingLayer::onBackKey()
{
    if (onEvent) onEvent("back");
    // Adds no location, so after a back key the indices of events and locations no longer match.
    events.push_back("back");
}

}  // namespace kf::test
