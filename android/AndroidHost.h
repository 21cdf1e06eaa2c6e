#pragma once
// The Android application as the engine sees it: what the Java side's
// renderer thread asks for (JniEntry.cpp documents the Java side's calls),
// turned into director steps, touches, the back key and the application's
// steps. One instance, used on the renderer thread only.
//
// Phases: before the launch (the first init), running, ended (after quit).
// Outside the running phase every call but setDirectories is logged, once per
// entry and phase, and does nothing else; so is input (touches, the back key)
// while paused, once per entry and pause.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/scene/FrameClock.h"

namespace kf {
class GlesDevice;
class Renderer;
}  // namespace kf

class AndroidHost {
public:
    static AndroidHost& instance();

    // Where the assets are (folders searched in order) and the writable
    // directory. Taken before the launch only: a running game keeps its
    // files where they are.
    void setDirectories(const std::vector<std::string>& assets, const std::string& writable);
    // A new drawing surface of width x height pixels with a new OpenGL ES
    // context current: the first one launches the application, later ones
    // replace the renderer (the old context is gone) and restore.
    void init(int width, int height);
    // The surface's size changed (same context).
    void surfaceChanged(int width, int height);
    // One frame at `seconds` on a monotonic clock: a director step of the
    // time since the previous frame (clamped, FrameClock), drawn. While
    // paused the picture is drawn again and nothing steps.
    void drawFrame(double seconds);
    // Touches in surface pixels (origin top left), by pointer id.
    void touchBegin(int id, float x, float y);
    void touchMove(int id, float x, float y);
    void touchEnd(int id, float x, float y);
    void touchCancel(int id, float x, float y);
    void backKey();
    // The activity goes to the background / comes back. Fingers still down
    // are cancelled first.
    void pause();
    void resume();
    // The activity is finishing for good: the scene is dropped, the sound
    // closed, the renderer freed. Nothing is saved (every lasting change
    // was saved when it was made).
    void quit();

    bool isRunning() const { return phase_ == Phase::Running; }
    bool isPaused() const { return paused_; }

private:
    enum class Phase { BeforeLaunch, Running, Ended };
    AndroidHost() = default;
    // True when running; otherwise logs that `entry` was ignored (once per
    // entry and phase).
    bool running(const char* entry);
    // True when running and not paused (input is taken).
    bool takesInput(const char* entry);
    void makeRenderer(int width, int height);
    void setSize(int width, int height);
    kf::Vec2 toDesign(float x, float y) const;
    void cancelFingers();

    Phase phase_ = Phase::BeforeLaunch;
    bool paused_ = false;
    std::unique_ptr<kf::Renderer> renderer_;
    kf::GlesDevice* device_ = nullptr;  // renderer_'s
    kf::FrameClock clock_;
    std::map<int, kf::Vec2> fingers_;  // down, by id: where they are now (design points)
    // Entries that logged being ignored in this phase / in this pause.
    std::set<std::string> said_, saidPaused_;
};
