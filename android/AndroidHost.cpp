/*
 * Turns surface, frame, touch, back-key and lifecycle calls into work on the engine's director,
 * with a phase and a paused flag deciding what gets through. The first init builds a renderer,
 * sets the size and starts the application through the installed hooks; a later one swaps the
 * renderer and restores. Frames pass through the clock to the director's step. Touches become
 * design points and are remembered while down, so that a pause or quit can cancel them. The hooks
 * must be installed before the first init, the one place that calls launch.
 */
#include "android/AndroidHost.h"

#include "android/AppEntry.h"
#include "engine/core/Log.h"
#include "engine/core/Notifications.h"
#include "engine/input/Touch.h"
#include "engine/media/Audio.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Renderer.h"
#include "engine/render/gles/GlesDevice.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"
#include "game/app/AppDelegate.h"

namespace {

AppHooks g_hooks;

void launchApplication(int, int)
{
    // The size is not needed here: init has already handed it to the director through setSize
    // before it calls this hook.
    AppDelegate::getInstance()->applicationDidFinishLaunching();
}

// A new surface after the old graphics context was lost. Our textures keep
// their decoded pixels and upload themselves again on first use with the new
// renderer, so nothing is reloaded here; what changes is the surface, whose
// size sets the viewport (scale and letterbox) of the design area.
void restoreGraphics(int width, int height)
{
    kf::log("graphics context recreated at %dx%d", width, height);
}

void enterBackground()
{
    AppDelegate::getInstance()->applicationDidEnterBackground();
}

void enterForeground()
{
    AppDelegate::getInstance()->applicationWillEnterForeground();
}

}  // namespace

void setAppHooks(AppHooks hooks)
{
    g_hooks = hooks;
}

AppHooks appHooks()
{
    return g_hooks;
}

AppHooks applicationHooks()
{
    return {launchApplication, restoreGraphics, enterBackground, enterForeground};
}

AndroidHost& AndroidHost::instance()
{
    static AndroidHost* host = new AndroidHost();  // lives as long as the library
    return *host;
}

bool AndroidHost::running(const char* entry)
{
    if (phase_ == Phase::Running) return true;
    const char* why =
        phase_ == Phase::BeforeLaunch ? "the application has not started" : "the application has ended";
    // insert reports true only for a name not yet in the set, which limits the log to one line.
    // The first init and quit clear the set, so an entry ignored before the launch is logged again
    // if it is ignored after the end.
    if (said_.insert(entry).second) kf::log("%s: %s, ignored", entry, why);
    return false;
}

bool AndroidHost::takesInput(const char* entry)
{
    // The phase is tested first, so a call outside the running phase is recorded in said_ and does
    // not use up its line for the next pause.
    if (!running(entry)) return false;
    if (!paused_) return true;
    if (saidPaused_.insert(entry).second) kf::log("%s: the application is in the background, ignored", entry);
    return false;
}

void AndroidHost::setDirectories(const std::vector<std::string>& assets, const std::string& writable)
{
    if (phase_ == Phase::Running) {
        kf::log("nativeSetDirectories: the game is running, its files stay where they are");
        return;
    }
    kf::FileUtils* files = kf::FileUtils::getInstance();
    std::vector<std::string> folders;
    for (const std::string& a : assets)
        if (!a.empty()) folders.push_back(a);
    // A list that is empty, or holds only empty names, leaves the current search paths alone
    // instead of wiping them.
    if (!folders.empty()) files->setSearchPaths(folders);
    if (!writable.empty()) files->setWritablePath(writable);
    kf::log("assets from %s, writable directory %s",
            folders.empty() ? "(unchanged)" : folders.front().c_str(),
            writable.empty() ? "(unchanged)" : writable.c_str());
}

void AndroidHost::setSize(int width, int height)
{
    kf::Director::getInstance()->setFrameSize(kf::Size(float(width), float(height)));
    if (device_) device_->setOutputSize(width, height);
}

void AndroidHost::makeRenderer(int width, int height)
{
    kf::Director* director = kf::Director::getInstance();
    // The director lets go of its plain pointer before the renderer is destroyed. abandon() has to
    // come before the reset, because the renderer owns the device and takes it along.
    director->setRenderer(nullptr);
    // The context the old renderer drew with is gone, and its objects with it.
    if (device_) device_->abandon();
    renderer_.reset();
    device_ = nullptr;
    std::unique_ptr<kf::GlesDevice> device = kf::GlesDevice::create(width, height);
    if (!device) {
        kf::log("frames are stepped but not drawn");
        return;
    }
    // Taken before the move below, which leaves the local pointer empty. It stays valid as long as
    // renderer_ lives, so both are always cleared together.
    device_ = device.get();
    kf::log("drawing with %s", device_->describe().c_str());
    renderer_ = kf::Renderer::createWithDevice(std::move(device));
    director->setRenderer(renderer_.get());
}

void AndroidHost::init(int width, int height)
{
    if (phase_ == Phase::Ended) {
        // Called only for its log line; a game that has ended is not started again.
        running("nativeInit");
        return;
    }
    const bool first = phase_ == Phase::BeforeLaunch;
    makeRenderer(width, height);
    setSize(width, height);
    clock_.restart();
    if (first) {
        // Set before the hook runs, so that host calls made during the launch already count as
        // running.
        phase_ = Phase::Running;
        said_.clear();
        if (g_hooks.launch)
            g_hooks.launch(width, height);
        else
            kf::log("renderer initialised at %dx%d with no application to start", width, height);
        return;
    }
    // paused_ is not touched, so a surface that arrives before nativeResume shows the still
    // picture until then.
    if (g_hooks.restore) g_hooks.restore(width, height);
    kf::NotificationCenter::getInstance()->postNotification("event_come_to_foreground");
}

void AndroidHost::surfaceChanged(int width, int height)
{
    if (!running("nativeSurfaceChanged")) return;
    setSize(width, height);
}

void AndroidHost::drawFrame(double seconds)
{
    if (!running("nativeRender")) return;
    kf::Director* director = kf::Director::getInstance();
    if (paused_) {
        // The surface still wants a picture: the same one, nothing steps.
        if (renderer_) renderer_->render(director->getRunningScene());
        return;
    }
    // The paused branch above never reaches the clock; resume restarts it instead.
    director->step(clock_.next(seconds));
}

kf::Vec2 AndroidHost::toDesign(float x, float y) const
{
    return kf::Director::getInstance()->convertScreenToDesign(kf::Vec2(x, y));
}

void AndroidHost::touchBegin(int id, float x, float y)
{
    if (!takesInput("nativeTouchBegin")) return;
    const kf::Vec2 p = toDesign(x, y);
    fingers_[id] = p;
    kf::Director::getInstance()->getTouchDispatcher()->touchBegan(id, p);
}

void AndroidHost::touchMove(int id, float x, float y)
{
    if (!takesInput("nativeTouchMove")) return;
    auto it = fingers_.find(id);
    // This also drops moves of a finger held down across a pause: cancelFingers emptied the map,
    // so the finger counts again only after a new touchBegin.
    if (it == fingers_.end()) return;  // never began here
    it->second = toDesign(x, y);
    kf::Director::getInstance()->getTouchDispatcher()->touchMoved(id, it->second);
}

void AndroidHost::touchEnd(int id, float x, float y)
{
    if (!takesInput("nativeTouchEnd")) return;
    fingers_.erase(id);
    kf::Director::getInstance()->getTouchDispatcher()->touchEnded(id, toDesign(x, y));
}

void AndroidHost::touchCancel(int id, float x, float y)
{
    if (!takesInput("nativeTouchCancel")) return;
    fingers_.erase(id);
    kf::Director::getInstance()->getTouchDispatcher()->touchCancelled(id, toDesign(x, y));
}

void AndroidHost::cancelFingers()
{
    // The map is emptied before anything is dispatched, so a handler that reaches back into the
    // host cannot disturb this loop or have a finger cancelled twice. With ids 0 and 3 down, 0 is
    // cancelled first, then 3, each at its last known point.
    std::map<int, kf::Vec2> down;
    down.swap(fingers_);
    for (const auto& [id, at] : down)
        kf::Director::getInstance()->getTouchDispatcher()->touchCancelled(id, at);
}

void AndroidHost::backKey()
{
    if (!takesInput("nativeBackKey")) return;
    kf::Director::getInstance()->getBackKeyDispatcher()->dispatch();
}

void AndroidHost::pause()
{
    // A repeated pause stops here, so the background hook runs once per pause.
    if (!running("nativePause") || paused_) return;
    cancelFingers();
    paused_ = true;
    if (g_hooks.background)
        g_hooks.background();
    else
        kf::log("the application went to the background with no application to tell");
}

void AndroidHost::resume()
{
    if (!running("nativeResume") || !paused_) return;
    paused_ = false;
    clock_.restart();  // the time away is not game time
    // Lets each input entry log once more in the next pause.
    saidPaused_.clear();
    if (g_hooks.foreground)
        g_hooks.foreground();
    else
        kf::log("the application came back with no application to tell");
}

void AndroidHost::quit()
{
    if (!running("nativeQuit")) return;
    // Comes before the director's reset, while the scene that received the touches is still there
    // to hear of their end. A paused game gets here too, with no fingers left to cancel.
    cancelFingers();
    kf::Director* director = kf::Director::getInstance();
    director->reset();
    // As in makeRenderer, the director drops its pointer before the renderer goes.
    director->setRenderer(nullptr);
    renderer_.reset();
    device_ = nullptr;
    kf::Audio::getInstance()->shutdown();
    phase_ = Phase::Ended;
    paused_ = false;
    said_.clear();
    kf::log("the application has ended");
}
