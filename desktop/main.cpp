// The desktop program: a window of 800 x 480 design points (or an offscreen
// target with --headless) running the engine's frame loop, with the mouse as
// the one finger and Escape/Backspace as the back key.
#include <SDL.h>
#include <cxxabi.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "desktop/DesktopPlatform.h"
#include "desktop/FastForward.h"
#include "desktop/FrameStats.h"
#include "desktop/InputScript.h"
#include "desktop/InstalledFiles.h"
#include "desktop/Settings.h"
#include "desktop/dev/Balance.h"
#include "desktop/dev/BattleReport.h"
#include "desktop/dev/DevScenes.h"
#include "desktop/dev/Grant.h"
#include "desktop/dev/Soak.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/input/Touch.h"
#include "engine/media/Audio.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Director.h"
#include "engine/ui/SceneRegistry.h"
#include "game/app/AppDelegate.h"
#include "game/net/Platform.h"
#include "game/net/httpHelper.h"
#include "game/state/ConfigCheck.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"

namespace {

constexpr int kDesignWidth = 800;
constexpr int kDesignHeight = 480;
// The real start, and what `make run` opens: the application object
// launches (the splash, then where the scene flow leads) and hears of the
// window going to the background.
constexpr const char* kGameScene = "game";
// The highest --seed a balance report or a soak takes.
constexpr long kMaxRunSeed = 1000000;

struct Options {
    bool headless = false;
    long frames = -1;  // -1: until the window closes
    std::string screenshot;
    std::string dataDir;
    std::string assets;
    std::string scene = kGameScene;
    std::string service = "http://127.0.0.1:8088/";
    std::string nickName;     // empty: the login name
    std::string checkConfig;  // --check-config FILE: check it and exit
    bool grant = false;       // --grant: add dev::Grant to the save first
    dev::Grant granted;
    // --clock: the local time the wall clock starts at (seconds since the
    // epoch); unset: the real time.
    std::optional<int64_t> clock;
    kf::RendererBackend renderer = kf::RendererBackend::Auto;
    // --input FILE: the script read when the flag was parsed.
    std::optional<InputScript> input;
    std::string record;  // --record FILE
    std::optional<long> seed;
    bool stats = false;
    // --music-volume, --effects-volume: 0 to 100, into the settings.
    std::optional<int> musicVolume, effectsVolume;
    bool help = false;
};

bool parseCount(const char* text, long& out)
{
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 0) return false;
    out = v;
    return true;
}

// 0 to 100.
bool parsePercent(const char* text, std::optional<int>& out)
{
    long n = 0;
    if (!parseCount(text, n) || n > 100) return false;
    out = int(n);
    return true;
}

// "YYYYMMDDHHMMSS" as a local time (seconds since the epoch): 14 digits that
// name a real moment (no 31 February, no hour 24).
bool parseClock(const char* text, int64_t& out)
{
    if (std::strlen(text) != 14) return false;
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    auto field = [&](int at, int len) { return std::atoi(std::string(text + at, size_t(len)).c_str()); };
    std::tm tm{};
    tm.tm_year = field(0, 4) - 1900;
    tm.tm_mon = field(4, 2) - 1;
    tm.tm_mday = field(6, 2);
    tm.tm_hour = field(8, 2);
    tm.tm_min = field(10, 2);
    tm.tm_sec = field(12, 2);
    tm.tm_isdst = -1;
    std::tm asked = tm;
    const std::time_t t = std::mktime(&tm);
    // mktime carries overflowing fields over (31 February becomes March):
    // the moment is real only when nothing moved.
    if (t == std::time_t(-1) || tm.tm_year != asked.tm_year || tm.tm_mon != asked.tm_mon ||
        tm.tm_mday != asked.tm_mday || tm.tm_hour != asked.tm_hour || tm.tm_min != asked.tm_min ||
        tm.tm_sec != asked.tm_sec)
        return false;
    out = int64_t(t);
    return true;
}

// The game service's address: http:// or https:// and a host, with no blank,
// control character, query or fragment (the game appends its paths to it).
bool isServiceUrl(const std::string& url)
{
    size_t scheme = url.rfind("http://", 0) == 0 ? 7 : url.rfind("https://", 0) == 0 ? 8 : 0;
    if (scheme == 0 || url.size() == scheme || url[scheme] == '/') return false;
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7F || c == '?' || c == '#') return false;
    return true;
}

// The command-line flags: one row each. `arg` names the value a flag takes
// (null for a switch); `apply` stores it and says whether it was valid.
struct Flag {
    const char* name;
    const char* arg;
    const char* help;
    std::function<bool(Options&, const char*)> apply;
};

const std::vector<Flag>& flags()
{
    static const std::vector<Flag> table = {
        {"--headless", nullptr, "no window: offscreen renderer, dummy audio",
         [](Options& o, const char*) { return o.headless = true; }},
        {"--frames", "N", "stop after N frames (1 or more)",
         [](Options& o, const char* v) { return parseCount(v, o.frames) && o.frames > 0; }},
        {"--screenshot", "FILE", "write the last frame as PNG",
         [](Options& o, const char* v) {
             o.screenshot = v;
             return *v != '\0';
         }},
        {"--data-dir", "DIR", "the writable directory (default ~/.local/share/keepfire)",
         [](Options& o, const char* v) {
             o.dataDir = v;
             return *v != '\0';
         }},
        {"--assets", "DIR", "asset folders, ':'-separated (default: the installed set, else the build's)",
         [](Options& o, const char* v) {
             o.assets = v;
             return *v != '\0';
         }},
        {"--scene", "NAME", "start in a named scene (default: game)",
         [](Options& o, const char* v) {
             o.scene = v;
             return *v != '\0';
         }},
        {"--stage", "N", "the stage the sandbox and battle scenes play (development)",
         [](Options&, const char* v) {
             long n = 0;
             if (!parseCount(v, n) || n < 1 || n > 100000) return false;
             dev::devOptions().stage = int(n);
             return true;
         }},
        {"--autoplay", nullptr,
         "the scene plays itself as a player would: the battle fought (spells, chests, the hero's "
         "event), dialogs answered (development)",
         [](Options&, const char*) { return dev::devOptions().autoplay = true; }},
        {"--hero", "H", "the hero (0 to 4) the battle scenes equip (development)",
         [](Options&, const char* v) {
             long n = 0;
             if (!parseCount(v, n) || n > 4) return false;
             dev::devOptions().hero = int(n);
             return true;
         }},
        {"--report", "FILE", "with --scene battle: write a JSON summary of the battle at exit (development)",
         [](Options&, const char* v) {
             dev::devOptions().report = v;
             return *v != '\0';
         }},
        {"--hold-castle", nullptr,
         "with --scene battle: the castle's hit points restored every frame, so the whole wave comes "
         "(measuring; development)",
         [](Options&, const char*) { return dev::devOptions().holdCastle = true; }},
        {"--clock", "YYYYMMDDHHMMSS",
         "start the wall clock at this local time; it follows the frames (headless: always)",
         [](Options& o, const char* v) {
             int64_t t = 0;
             if (!parseClock(v, t)) return false;
             o.clock = t;
             return true;
         }},
        {"--service", "URL", "the game service's address (default http://127.0.0.1:8088/)",
         [](Options& o, const char* v) {
             o.service = v;
             dev::devOptions().ownService = true;
             return isServiceUrl(o.service);
         }},
        {"--nickname", "NAME", "the nickname the ranking shows (default: the login name)",
         [](Options& o, const char* v) {
             o.nickName = v;
             return *v != '\0';
         }},
        {"--grant", "coins=N,crystals=N,item=ID:COUNT[,...]",
         "add to the save before the first scene opens, for trying purchases (development)",
         [](Options& o, const char* v) {
             std::string error;
             dev::Grant more;
             if (!dev::parseGrant(v, more, error)) {
                 std::fprintf(stderr, "keepfire: --grant: %s\n", error.c_str());
                 return false;
             }
             // Several --grant flags add up.
             o.granted.coins += more.coins;
             o.granted.crystals += more.crystals;
             o.granted.items.insert(o.granted.items.end(), more.items.begin(), more.items.end());
             return o.grant = true;
         }},
        {"--input", "FILE", "play the timed touches and keys of FILE (the format is in the README)",
         [](Options& o, const char* v) {
             std::string error;
             InputScript script;
             if (*v == '\0' || !script.load(v, error)) {
                 std::fprintf(stderr, "keepfire: --input %s: %s\n", v,
                              error.empty() ? "no file" : error.c_str());
                 return false;
             }
             o.input = std::move(script);
             return true;
         }},
        {"--record", "FILE", "write what the game is given (touches, keys) as an --input script to FILE",
         [](Options& o, const char* v) {
             o.record = v;
             return *v != '\0';
         }},
        {"--seed", "N",
         "repeatable randomness: the same input and N give the same game (the wall clock follows the "
         "frames); with --balance the first campaign's seed (default 1), with --soak the soak's (there 0 "
         "to 1000000)",
         [](Options& o, const char* v) {
             long n = 0;
             if (!parseCount(v, n) || n > 2147483647L) return false;
             o.seed = n;
             return true;
         }},
        {"--stats", nullptr,
         "at exit, print the frame times (median, p99, worst, frames over 16.7 and 700 ms), the first "
         "frames of the start-up and the peak memory",
         [](Options& o, const char*) { return o.stats = true; }},
        {"--music-volume", "N",
         "music volume, 0 to 100, times the game's music switch (kept in settings.ini)",
         [](Options& o, const char* v) { return parsePercent(v, o.musicVolume); }},
        {"--effects-volume", "N", "sound effects volume, 0 to 100, as --music-volume",
         [](Options& o, const char* v) { return parsePercent(v, o.effectsVolume); }},
        {"--balance", nullptr,
         "play the campaign headless with the bot and an upgrade policy and report each stage: a table, "
         "DIR/balance.csv and DIR/balance.png (development; needs --out DIR)",
         [](Options&, const char*) { return dev::balanceOptions().run = true; }},
        {"--stages", "A-B", "with --balance: the stages to report (default 1-60)",
         [](Options&, const char* v) {
             return dev::parseStageRange(v, dev::balanceOptions().firstStage,
                                         dev::balanceOptions().lastStage);
         }},
        {"--policy", "NAME", "with --balance: the upgrade policy, default or none (default: default)",
         [](Options&, const char* v) {
             dev::balanceOptions().policy = v;
             return *v != '\0';
         }},
        {"--campaigns", "N", "with --balance: campaigns side by side, seeds S to S+N-1 (1 to 64, default 4)",
         [](Options&, const char* v) {
             long n = 0;
             if (!parseCount(v, n) || n < 1 || n > 64) return false;
             dev::balanceOptions().campaigns = int(n);
             return true;
         }},
        {"--from-save", "FILE", "with --balance: start from a copy of this save record, not a fresh one",
         [](Options&, const char* v) {
             dev::balanceOptions().fromSave = v;
             return *v != '\0';
         }},
        {"--out", "DIR", "with --balance: where the campaigns' saves, logs, CSV and plot go",
         [](Options&, const char* v) {
             dev::balanceOptions().out = v;
             return *v != '\0';
         }},
        {"--soak", "N",
         "play N battles in a row headless (stages 1-100, every hero and dialog) and check memory, the "
         "save and the report queue at the end (development)",
         [](Options&, const char* v) {
             long n = 0;
             if (!parseCount(v, n) || n < 1 || n > 1000000) return false;
             dev::soakOptions().battles = int(n);
             return true;
         }},
        {"--check-config", "FILE", "check a configuration file the way the game reads it, then exit",
         [](Options& o, const char* v) {
             o.checkConfig = v;
             return *v != '\0';
         }},
        {"--renderer", "KIND", "how the window is drawn: auto (default), gpu or software",
         [](Options& o, const char* v) { return kf::Renderer::parseBackend(v, o.renderer); }},
        {"--help", nullptr, "show this help", [](Options& o, const char*) { return o.help = true; }},
    };
    return table;
}

void printUsage(FILE* out)
{
    std::fprintf(out, "usage: keepfire [options]\n");
    for (const Flag& f : flags()) {
        std::string left = std::string(f.name) + (f.arg ? std::string(" ") + f.arg : "");
        std::fprintf(out, "  %-24s %s\n", left.c_str(), f.help);
    }
    std::fprintf(out, "\nscenes (--scene NAME):\n  %-24s %s\n", kGameScene,
                 "the game as it starts: the splash, then where the game leads (the default)");
    for (const dev::DevScene& s : dev::devScenes()) std::fprintf(out, "  %-24s %s\n", s.name, s.about);
    std::fprintf(out, "\nassets without --assets: %s\n", defaultAssetPath(KF_DEFAULT_ASSET_DIRS).c_str());
}

// Fills `o` from argv; on a wrong flag prints why and returns false.
bool parseArgs(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const Flag* flag = nullptr;
        for (const Flag& f : flags())
            if (std::strcmp(a, f.name) == 0) flag = &f;
        if (!flag) {
            std::fprintf(stderr, "keepfire: unknown option '%s' (try --help)\n", a);
            return false;
        }
        const char* value = "";
        if (flag->arg) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "keepfire: option '%s' needs a value %s\n", a, flag->arg);
                return false;
            }
            value = argv[++i];
        }
        if (!flag->apply(o, value)) {
            std::fprintf(stderr, "keepfire: bad value '%s' for option '%s' (expected %s)\n", value, a,
                         flag->arg);
            return false;
        }
    }
    return true;
}

std::vector<std::string> splitPath(const std::string& s)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        size_t c = s.find(':', start);
        std::string part = s.substr(start, c == std::string::npos ? std::string::npos : c - start);
        if (!part.empty()) out.push_back(part);
        if (c == std::string::npos) break;
        start = c + 1;
    }
    return out;
}

// What the balance report and the soak need of this program to run the game
// headless in their own processes: the asset path and the platform.
dev::HeadlessHost headlessHost(const Options& o)
{
    dev::HeadlessHost host;
    host.assets = splitPath(o.assets.empty() ? std::string(KF_DEFAULT_ASSET_DIRS) : o.assets);
    host.platform = [nick = o.nickName](const std::string& dataDir) -> std::unique_ptr<Platform> {
        DesktopPlatform::Options platform;
        platform.dataDir = dataDir;
        platform.nickName = nick;
        platform.headless = true;
        platform.autoplay = true;
        return std::make_unique<DesktopPlatform>(std::move(platform));
    };
    return host;
}

// The window, its renderer and the mapping of mouse, keys and the input
// script to the engine.
class Host {
public:
    // `app`: the application object to tell of background and foreground;
    // without one the host pauses the loop and the music itself. `settings`
    // gives the window's size, position and full screen, and takes them
    // back as the player leaves them.
    Host(Options& o, AppDelegate* app, Settings& settings) : options_(o), app_(app), settings_(settings)
    {
        if (options_.input) script_ = &*options_.input;
    }
    // --record: false (said why) when the file cannot be written.
    bool startRecording()
    {
        if (options_.record.empty()) return true;
        std::string error;
        std::string header = "recorded by keepfire";
        if (options_.seed) header += " --seed " + std::to_string(*options_.seed);
        header += "; replay with --input and the same --seed and --clock for the same game";
        if (recorder_.open(options_.record, header, error)) return true;
        std::fprintf(stderr, "keepfire: --record %s: %s\n", options_.record.c_str(), error.c_str());
        return false;
    }
    ~Host()
    {
        renderer_.reset();
        if (window_) SDL_DestroyWindow(window_);
    }

    bool open()
    {
        if (options_.headless) {
            renderer_ = kf::Renderer::createOffscreen(kDesignWidth, kDesignHeight);
        } else {
            int w = kDesignWidth, h = kDesignHeight;
            if (settings_.hasSize) {
                w = std::clamp(settings_.width, kMinWidth, kMaxWindow);
                h = std::clamp(settings_.height, kMinHeight, kMaxWindow);
            }
            int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
            // A place on a screen that is gone (the laptop left its dock)
            // would open the window where no one sees it.
            if (settings_.hasPosition && onAScreen(settings_.x, settings_.y, w, h)) {
                x = settings_.x;
                y = settings_.y;
            }
            Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
            if (settings_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
            window_ = SDL_CreateWindow("Keepfire", x, y, w, h, flags);
            if (!window_) {
                std::fprintf(stderr, "keepfire: cannot open a window: %s\n", SDL_GetError());
                return false;
            }
            SDL_SetWindowMinimumSize(window_, kMinWidth, kMinHeight);
            renderer_ = kf::Renderer::createForWindow(window_, options_.renderer);
        }
        if (!renderer_) {
            std::fprintf(stderr, "keepfire: cannot create a renderer: %s\n", SDL_GetError());
            return false;
        }
        kf::Director::getInstance()->setRenderer(renderer_.get());
        updateFrameSize();
        return true;
    }

    // Runs frames until the window closes, the frame count is reached or
    // the script says quit.
    void run()
    {
        kf::Director* director = kf::Director::getInstance();
        const Uint64 freq = SDL_GetPerformanceFrequency();
        const double interval = director->getAnimationInterval();
        Uint64 next = SDL_GetPerformanceCounter();
        long frame = 0;
        bool shot = false;
        if (recorder_.isOpen()) {
            director->getTouchDispatcher()->setObserver([this](kf::TouchPhase phase, int id, kf::Vec2 at) {
                recorder_.touch(recordFrame(), phase, id, at);
            });
            director->getBackKeyDispatcher()->setObserver([this] { recorder_.back(recordFrame()); });
        }
        while (!quit_) {
            SDL_Event e;
            const bool scripted = script_ && !script_->finished();
            // In the background nothing runs: wait for the window to come
            // back (unless a script is still to play: its time goes on).
            if (background_ && !options_.headless && !scripted && SDL_WaitEvent(&e)) handle(e);
            const Uint64 workStart = SDL_GetPerformanceCounter();
            const double cpuStart = options_.stats ? FrameStats::threadSeconds() : 0;
            while (SDL_PollEvent(&e)) handle(e);
            if (quit_) break;
            bool drawn = false, idle = false;
            if (background_) {
                // The game stands still; the script's clock counts the
                // frames it would have shown, and may bring it back.
                playScript();
                idle = background_;
                if (idle) ++scriptClock_;
            }
            if (!background_ && !idle) {
                const int steps = fastForward_.stepsFor(director->getRunningScene());
                for (int i = 0; i < steps && !quit_ && !background_; ++i) {
                    playScript();
                    if (quit_ || background_) break;
                    // Only the last step of a frame is drawn.
                    drawn = i == steps - 1;
                    if (!drawn) director->setRenderer(nullptr);
                    inStep_ = true;
                    director->stepFrame();
                    inStep_ = false;
                    if (!drawn) director->setRenderer(renderer_.get());
                    ++scriptClock_;
                }
            }
            // Headless, a frame the game stood still counts too, so a run
            // always ends.
            if (drawn || (idle && options_.headless)) ++frame;
            const bool last = options_.frames >= 0 && frame >= options_.frames;
            if (drawn) {
                if (last && !options_.screenshot.empty())
                    shot = renderer_->saveScreenshot(options_.screenshot);
                renderer_->present();
                if (options_.stats) {
                    stats_.add(double(SDL_GetPerformanceCounter() - workStart) / double(freq),
                               FrameStats::threadSeconds() - cpuStart);
                    noteScene(director->getRunningScene());
                }
            }
            if (last) break;
            if (!options_.headless) {
                // Pace to the frame interval when vsync does not.
                next += Uint64(interval * double(freq));
                Uint64 now = SDL_GetPerformanceCounter();
                if (next > now)
                    SDL_Delay(Uint32((next - now) * 1000 / freq));
                else
                    next = now;
            }
        }
        if (recorder_.isOpen()) {
            director->getTouchDispatcher()->setObserver(nullptr);
            director->getBackKeyDispatcher()->setObserver(nullptr);
        }
        // Headless, the picture of the last frame is still there when a
        // script ends the run before --frames does.
        if (options_.headless && !shot && frame > 0 && !options_.screenshot.empty())
            renderer_->saveScreenshot(options_.screenshot);
        if (options_.stats) {
            std::printf("%s\n", stats_.report(kf::Renderer::backendName(renderer_->backend())).c_str());
            std::fflush(stdout);
        }
    }

    // The window as the player left it, into the settings (full screen, and
    // the size and place it has when not full screen).
    void keepWindowSettings()
    {
        if (!window_) return;
        rememberWindow();
        settings_.fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    }

private:
    static constexpr int kMinWidth = kDesignWidth / 4, kMinHeight = kDesignHeight / 4;
    static constexpr int kMaxWindow = 16384;

    // Whether a window at (x, y) of w x h points shows at least a corner of
    // itself (64 x 32 points) on one of the screens.
    static bool onAScreen(int x, int y, int w, int h)
    {
        const int n = SDL_GetNumVideoDisplays();
        for (int i = 0; i < n; ++i) {
            SDL_Rect screen;
            if (SDL_GetDisplayBounds(i, &screen) != 0) continue;
            const SDL_Rect window{x, y, w, h};
            SDL_Rect common;
            if (SDL_IntersectRect(&screen, &window, &common) && common.w >= 64 && common.h >= 32) return true;
        }
        return false;
    }

    void rememberWindow()
    {
        const Uint32 flags = SDL_GetWindowFlags(window_);
        if (flags & (SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED |
                     SDL_WINDOW_MAXIMIZED))
            return;
        SDL_GetWindowSize(window_, &settings_.width, &settings_.height);
        SDL_GetWindowPosition(window_, &settings_.x, &settings_.y);
        settings_.hasSize = settings_.hasPosition = true;
    }

    // Hands the script's events of this moment to the game.
    void playScript()
    {
        if (!script_) return;
        script_->deliver(scriptClock_, [this](const InputEvent& e) { play(e); });
    }

    void play(const InputEvent& e)
    {
        kf::Director* director = kf::Director::getInstance();
        kf::TouchDispatcher* touch = director->getTouchDispatcher();
        SDL_Event sdl{};
        switch (e.kind) {
            case InputEvent::Kind::Down:
                touch->touchBegan(kScriptFinger, e.at);
                break;
            case InputEvent::Kind::Move:
                touch->touchMoved(kScriptFinger, e.at);
                break;
            case InputEvent::Kind::Up:
                touch->touchEnded(kScriptFinger, e.at);
                break;
            case InputEvent::Kind::Cancel:
                touch->touchCancelled(kScriptFinger, e.at);
                break;
            case InputEvent::Kind::Back:
                director->getBackKeyDispatcher()->dispatch();
                break;
            case InputEvent::Kind::Key:
                pressKey(e.key);
                break;
            case InputEvent::Kind::Quit:
                quit_ = true;
                break;
            // System events go through the handler a real one reaches.
            case InputEvent::Kind::Background:
            case InputEvent::Kind::Foreground:
                sdl.type = SDL_WINDOWEVENT;
                sdl.window.event = e.kind == InputEvent::Kind::Background ? SDL_WINDOWEVENT_FOCUS_LOST
                                                                          : SDL_WINDOWEVENT_FOCUS_GAINED;
                handle(sdl);
                break;
            case InputEvent::Kind::AudioLost:
                sdl.type = SDL_AUDIODEVICEREMOVED;
                handle(sdl);
                break;
            case InputEvent::Kind::DisplayChange:
                sdl.type = SDL_DISPLAYEVENT;
                sdl.display.event = SDL_DISPLAYEVENT_CONNECTED;
                handle(sdl);
                break;
            case InputEvent::Kind::RenderReset:
                sdl.type = SDL_RENDER_DEVICE_RESET;
                handle(sdl);
                break;
        }
    }

    // --stats: the first frame of each scene, by the class of its main layer.
    void noteScene(kf::Scene* scene)
    {
        if (!scene || scene == lastScene_.get()) return;
        lastScene_ = kf::WeakRef<kf::Scene>(scene);
        std::string name = "scene";
        if (!scene->getChildren().empty()) {
            const kf::Node& main = *scene->getChildren().front();
            int status = 0;
            char* readable = abi::__cxa_demangle(typeid(main).name(), nullptr, nullptr, &status);
            if (readable && status == 0) name = readable;
            std::free(readable);
        }
        stats_.sceneShown(name, FrameStats::sinceStart());
    }

    // The frame a replay gives what happens now: what comes during a step
    // (a bot's touches) can only be given before the next one.
    long recordFrame() const { return inStep_ ? scriptClock_ + 1 : scriptClock_; }

    // F: the battle's speed; F11: full screen. Other F keys do nothing.
    void pressKey(const std::string& key)
    {
        recorder_.key(recordFrame(), key);
        kf::Director* director = kf::Director::getInstance();
        if (key == "F") {
            if (fastForward_.cycle(director->getRunningScene()))
                kf::log("fast-forward %dx", fastForward_.speed());
        } else if (key == "F11" && window_) {
            rememberWindow();
            bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
            SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            updateFrameSize();
        }
    }

    void updateFrameSize()
    {
        kf::Size out = renderer_->getOutputSize();
        kf::Director::getInstance()->setFrameSize(out);
    }

    // The graphics device was reset: every texture is gone with it. A new
    // renderer makes them again from the pictures kept in memory.
    void replaceRenderer()
    {
        kf::log("graphics device reset: making the renderer again");
        kf::Director::getInstance()->setRenderer(nullptr);
        renderer_.reset();
        renderer_ = options_.headless ? kf::Renderer::createOffscreen(kDesignWidth, kDesignHeight)
                                      : kf::Renderer::createForWindow(window_, options_.renderer);
        if (!renderer_) {
            std::fprintf(stderr, "keepfire: cannot create a renderer again: %s\n", SDL_GetError());
            quit_ = true;
            return;
        }
        kf::Director::getInstance()->setRenderer(renderer_.get());
        updateFrameSize();
    }

    // The screens changed: the window follows what is left of them.
    void displaysChanged()
    {
        if (window_) {
            int x = 0, y = 0, w = 0, h = 0;
            SDL_GetWindowPosition(window_, &x, &y);
            SDL_GetWindowSize(window_, &w, &h);
            if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) && !onAScreen(x, y, w, h))
                SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
        updateFrameSize();
    }

    kf::Vec2 toDesign(int x, int y) const
    {
        int ww = kDesignWidth, wh = kDesignHeight;
        if (window_) SDL_GetWindowSize(window_, &ww, &wh);
        kf::Vec2 px = kf::Renderer::windowPointToPixels(
            kf::Vec2(float(x), float(y)), kf::Size(float(ww), float(wh)), renderer_->getOutputSize());
        return kf::Director::getInstance()->convertScreenToDesign(px);
    }

    void toBackground()
    {
        if (background_) return;
        background_ = true;
        recorder_.event(recordFrame(), "background");
        if (app_) {
            app_->applicationDidEnterBackground();
            return;
        }
        kf::Director::getInstance()->pause();
        kf::Audio::getInstance()->pauseMusic();
    }

    void toForeground()
    {
        if (!background_) return;
        background_ = false;
        recorder_.event(recordFrame(), "foreground");
        if (app_) {
            app_->applicationWillEnterForeground();
            return;
        }
        kf::Director::getInstance()->resume();
        kf::Audio::getInstance()->resumeMusic();
    }

    void handle(const SDL_Event& e)
    {
        kf::TouchDispatcher* touch = kf::Director::getInstance()->getTouchDispatcher();
        switch (e.type) {
            case SDL_QUIT:
                quit_ = true;
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESIZED:
                    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                        updateFrameSize();
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        if (fingerDown_) {
                            touch->touchCancelled(0, lastTouch_);
                            fingerDown_ = false;
                        }
                        toBackground();
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        toForeground();
                        break;
                    default:
                        break;
                }
                break;
            case SDL_DISPLAYEVENT:
                displaysChanged();
                break;
            case SDL_RENDER_DEVICE_RESET:
                replaceRenderer();
                break;
            case SDL_AUDIODEVICEREMOVED:
                if (!e.adevice.iscapture) kf::Audio::getInstance()->deviceLost();
                break;
            case SDL_AUDIODEVICEADDED:
                if (!e.adevice.iscapture) kf::Audio::getInstance()->deviceAdded();
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT && !fingerDown_) {
                    fingerDown_ = true;
                    lastTouch_ = toDesign(e.button.x, e.button.y);
                    touch->touchBegan(0, lastTouch_);
                }
                break;
            case SDL_MOUSEMOTION:
                if (fingerDown_) {
                    lastTouch_ = toDesign(e.motion.x, e.motion.y);
                    touch->touchMoved(0, lastTouch_);
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && fingerDown_) {
                    fingerDown_ = false;
                    lastTouch_ = toDesign(e.button.x, e.button.y);
                    touch->touchEnded(0, lastTouch_);
                }
                break;
            case SDL_KEYDOWN: {
                if (e.key.repeat) break;
                const SDL_Keycode key = e.key.keysym.sym;
                if (key == SDLK_ESCAPE || key == SDLK_AC_BACK || key == SDLK_BACKSPACE)
                    kf::Director::getInstance()->getBackKeyDispatcher()->dispatch();
                else if (key == SDLK_f)
                    pressKey("F");
                else if (key >= SDLK_F1 && key <= SDLK_F12)
                    pressKey("F" + std::to_string(key - SDLK_F1 + 1));
                break;
            }
            default:
                break;
        }
    }

    // The script's finger: the mouse's, as on a phone there is one.
    static constexpr int kScriptFinger = 0;

    Options& options_;
    AppDelegate* app_ = nullptr;
    Settings& settings_;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<kf::Renderer> renderer_;
    InputScript* script_ = nullptr;
    long scriptClock_ = 0;  // steps taken, and frames stood still in the background
    bool inStep_ = false;   // the director is stepping a frame
    InputRecorder recorder_;
    FastForward fastForward_;
    FrameStats stats_;
    kf::WeakRef<kf::Scene> lastScene_;
    bool quit_ = false;
    bool background_ = false;
    bool fingerDown_ = false;
    kf::Vec2 lastTouch_;
};

}  // namespace

int main(int argc, char** argv)
{
    FrameStats::sinceStart();  // --stats counts the start-up from here
    Options options;
    if (!parseArgs(argc, argv, options)) return 2;
    if (options.help) {
        printUsage(stdout);
        return 0;
    }
    if (!dev::devOptions().report.empty() && options.scene != "battle") {
        std::fprintf(stderr, "keepfire: option '--report' needs --scene battle\n");
        return 2;
    }
    if (dev::devOptions().holdCastle && options.scene != "battle") {
        std::fprintf(stderr, "keepfire: option '--hold-castle' needs --scene battle\n");
        return 2;
    }
    if (dev::balanceOptions().run || dev::soakOptions().battles > 0) {
        // Their seeds name days of play from a fixed morning on.
        if (options.seed && *options.seed > kMaxRunSeed) {
            std::fprintf(stderr, "keepfire: --seed with --balance or --soak: 0 to %ld\n", kMaxRunSeed);
            return 2;
        }
        if (options.seed) dev::balanceOptions().seed = dev::soakOptions().seed = *options.seed;
        if (dev::balanceOptions().run) return dev::runBalance(headlessHost(options));
        return dev::runSoak(headlessHost(options), options.dataDir);
    }
    if (!options.checkConfig.empty()) {
        int rc = runConfigCheck(options.checkConfig, std::cout);
        std::cout.flush();
        return rc;
    }
    if (options.headless) setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    Uint32 systems = SDL_INIT_TIMER | SDL_INIT_EVENTS | (options.headless ? 0 : SDL_INIT_VIDEO);
    if (SDL_Init(systems) != 0) {
        std::fprintf(stderr, "keepfire: SDL failed: %s\n", SDL_GetError());
        return 1;
    }

    kf::FileUtils* files = kf::FileUtils::getInstance();
    files->setSearchPaths(
        splitPath(options.assets.empty() ? defaultAssetPath(KF_DEFAULT_ASSET_DIRS) : options.assets));
    if (!options.dataDir.empty()) {
        files->setWritablePath(options.dataDir);
    } else if (char* pref = SDL_GetPrefPath("", "keepfire")) {
        files->setWritablePath(pref);
        SDL_free(pref);
    }
    // Says why the program cannot run (printed, and shown when there is a
    // window to show it in) and stops.
    auto refuse = [&options](const std::string& problem) {
        std::fprintf(stderr, "keepfire: %s\n", problem.c_str());
        if (!options.headless)
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Keepfire", problem.c_str(), nullptr);
        SDL_Quit();
        return 1;
    };
    // The game cannot run without its configuration.
    if (std::string problem = configStartupProblem("globalconfig.qel"); !problem.empty())
        return refuse(problem);
    // One game at a time on a data directory: a second one would write over
    // what the first saves.
    if (std::string busy; iniHelper::lockDataDirectory(&busy) == iniHelper::DataLock::Busy)
        return refuse(busy + ": close it before starting another one.");
    // The player's settings; the volume flags change them for good.
    const Settings stored = Settings::load(files->getWritablePath());
    Settings settings = stored;
    if (options.musicVolume) settings.musicVolume = *options.musicVolume;
    if (options.effectsVolume) settings.effectsVolume = *options.effectsVolume;
    kf::Audio::getInstance()->setGains(float(settings.musicVolume) / 100,
                                       float(settings.effectsVolume) / 100);

    httpHelper::setServiceUrl(options.service);
    DesktopPlatform::Options platform;
    platform.dataDir = files->getWritablePath();
    platform.nickName = options.nickName;
    platform.headless = options.headless;
    platform.autoplay = dev::devOptions().autoplay;
    Platform::install(std::make_unique<DesktopPlatform>(std::move(platform)));

    // The grant goes into the save (loaded here, as the Start menu would)
    // before any scene is built.
    if (options.grant) {
        iniHelper::getInstance();
        Data* data = Data::getInstance();
        std::string error;
        if (!dev::applyGrant(options.granted, *data, error) || !data->M2F()) {
            std::fprintf(stderr, "keepfire: --grant: %s\n",
                         error.empty() ? "the save could not be written" : error.c_str());
            SDL_Quit();
            return 2;
        }
    }

    kf::Director* director = kf::Director::getInstance();
    director->setDesignResolutionSize(kf::Size(kDesignWidth, kDesignHeight), kf::ResolutionPolicy::ShowAll);
    director->setAnimationInterval(1.0f / 60);

    // Headless frames run as fast as they can: the wall clock (dates, daily
    // resets, reseeds) follows the simulated time instead of the real one,
    // so a run's days and draws go as they do in play. A replayed script or
    // a seeded run does the same in a window, so it goes as it does headless.
    if (options.headless || options.clock || options.input || options.seed) {
        kf::WallClock::set(options.clock ? *options.clock : kf::WallClock::now());
        director->setWallClockFollowsFrames(true);
    }
    if (options.seed) kf::WallClock::setRunSeed(*options.seed);

    dev::registerDevScenes();
    const bool game = options.scene == kGameScene;
    if (!game && !kf::SceneRegistry::getInstance()->has(options.scene)) {
        std::fprintf(stderr, "keepfire: unknown scene '%s'; known scenes: %s", options.scene.c_str(),
                     kGameScene);
        for (auto& n : kf::SceneRegistry::getInstance()->names()) std::fprintf(stderr, " %s", n.c_str());
        std::fprintf(stderr, "\n");
        SDL_Quit();
        return 2;
    }

    int status = 0;
    {
        kf::Ref<kf::Node> autoplay;
        Host host(options, game ? AppDelegate::getInstance() : nullptr, settings);
        if (!host.startRecording()) {
            status = 2;
        } else if (!host.open()) {
            status = 1;
        } else if (game) {
            AppDelegate::getInstance()->applicationDidFinishLaunching();
            if (dev::devOptions().autoplay) autoplay = dev::autoplayGameStart();
            host.run();
        } else if (kf::Ref<kf::Scene> scene = kf::SceneRegistry::getInstance()->create(options.scene)) {
            director->runWithScene(scene);
            host.run();
            const std::string& report = dev::devOptions().report;
            if (!report.empty() && !dev::BattleReport::writeLast(report)) status = 1;
        } else {
            status = 1;
        }
        host.keepWindowSettings();
        autoplay = nullptr;
        director->reset();
        director->setRenderer(nullptr);
    }
    if (!(settings == stored)) settings.save(files->getWritablePath());
    iniHelper::flushWrites();  // the report store may still be on its way to disk
    kf::Audio::getInstance()->shutdown();
    SDL_Quit();
    return status;
}
