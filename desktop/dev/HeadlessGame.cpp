/*
 * Runs the engine and the game inside the calling program, which drives every frame through
 * step(). The director, file and audio services are process-wide singletons; the object itself
 * keeps only the offscreen renderer and the flag that tells close() whether there is anything to
 * undo.
 */
#include "desktop/dev/HeadlessGame.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/Clock.h"
#include "engine/media/Audio.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Director.h"
#include "game/net/Platform.h"
#include "game/net/httpHelper.h"
#include "game/state/ConfigCheck.h"

namespace dev {

HeadlessGame::~HeadlessGame()
{
    close();
}

bool HeadlessGame::open(const HeadlessHost& host, const std::string& dataDir, int64_t clock,
                        const std::string& serviceUrl, std::string& error)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
        error = std::string("SDL failed: ") + SDL_GetError();
        return false;
    }
    // Set as soon as SDL is up, so when the configuration is refused further down, close() or the
    // destructor still shuts everything down.
    open_ = true;
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    kf::FileUtils* files = kf::FileUtils::getInstance();
    files->setSearchPaths(host.assets);
    files->setWritablePath(dataDir);
    if (std::string problem = configStartupProblem("globalconfig.qel"); !problem.empty()) {
        error = problem;
        return false;
    }
    httpHelper::setServiceUrl(serviceUrl);
    if (host.platform) Platform::install(host.platform(files->getWritablePath()));

    kf::Director* director = kf::Director::getInstance();
    director->setDesignResolutionSize(kf::Size(800, 480), kf::ResolutionPolicy::ShowAll);
    director->setAnimationInterval(1.0f / 60);
    kf::WallClock::set(clock);
    director->setWallClockFollowsFrames(true);
    return true;
}

void HeadlessGame::step(bool draw)
{
    kf::Director* director = kf::Director::getInstance();
    // Made at the first drawn frame and then kept. If that fails, the frame still runs undrawn,
    // and the next drawn step tries again.
    if (draw && !renderer_) {
        renderer_ = kf::Renderer::createOffscreen(800, 480);
        if (renderer_) director->setFrameSize(renderer_->getOutputSize());
    }
    director->setRenderer(draw ? renderer_.get() : nullptr);
    director->stepFrame();
    director->setRenderer(nullptr);
}

void HeadlessGame::close()
{
    if (!open_) return;
    // Cleared first, so the destructor's call after an explicit close() does nothing.
    open_ = false;
    kf::Director* director = kf::Director::getInstance();
    director->reset();
    // The director must let go of the renderer before the next line frees it.
    director->setRenderer(nullptr);
    renderer_.reset();
    Platform::install(nullptr);
    kf::Audio::getInstance()->shutdown();
    SDL_Quit();
}

}  // namespace dev
