#pragma once
// The game in this process without a window, for the programs that play it
// for a long time (the balance report's campaigns, the soak): the engine and
// the game set up as the desktop program sets them up headless, with the
// frames stepped by the caller as fast as the machine allows.
//
// Nothing is drawn unless the caller asks for a frame to be drawn (into an
// offscreen picture that nobody looks at), so a run costs only the game's
// own work.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/Renderer.h"

class Platform;

namespace dev {

// What the desktop program hands over: the asset search path and its
// platform for a data directory.
struct HeadlessHost {
    std::vector<std::string> assets;
    std::function<std::unique_ptr<Platform>(const std::string& dataDir)> platform;
};

class HeadlessGame {
public:
    ~HeadlessGame();

    // Dummy audio, the asset search path, `dataDir` as the writable directory
    // (made when missing), the host's platform, the 800 x 480 design at 60
    // frames a second, the wall clock at `clock` (seconds since the epoch)
    // and following the frames, the game service at `serviceUrl`. False with
    // `error` set when the configuration cannot be used.
    bool open(const HeadlessHost& host, const std::string& dataDir, int64_t clock,
              const std::string& serviceUrl, std::string& error);
    // One frame of 1/60 s; drawn when `draw` is true.
    void step(bool draw = false);
    // The scene and the engine's services gone, audio and SDL shut down.
    void close();

private:
    bool open_ = false;
    std::unique_ptr<kf::Renderer> renderer_;
};

}  // namespace dev
