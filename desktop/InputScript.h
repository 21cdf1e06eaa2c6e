#pragma once
// Scripted input (keepfire --input FILE): timed touches, keys and system
// events, so that a whole game can be replayed headless or in a window.
//
// One event a line, `WHEN EVENT [ARGUMENTS]`; '#' starts a comment, blank
// lines are skipped. WHEN is a frame number (events of frame N are given
// just before the program steps frame N + 1, so frame 0 is before the first
// frame), seconds of game time ("2.5s", 60 frames a second), or either with
// a leading '+' counted from the previous event. Times never go back.
// Events:
//   down X Y / move X Y / up X Y   the finger, in design points (800 x 480,
//                                  origin bottom left, as the game counts)
//   tap X Y                        down and up in the same frame
//   cancel X Y                     the touch is taken away (as when the
//                                  window loses the focus mid-touch)
//   back                           the device's back key
//   key NAME                       a key: F (speed), F1 to F12 (F11: full screen)
//   background / foreground        the window loses / regains the focus
//   audio-lost                     the sound device goes away
//   display-change                 the displays change
//   render-reset                   the graphics device is reset (textures lost)
//   quit                           the program ends, as closing the window
// The finger is one: `down` while it is down, or `move`/`up`/`cancel` while
// it is not, is a mistake of the script and refused when it is read.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/input/Touch.h"

struct InputEvent {
    enum class Kind {
        Down,
        Move,
        Up,
        Cancel,
        Back,
        Key,
        Background,
        Foreground,
        AudioLost,
        DisplayChange,
        RenderReset,
        Quit
    };
    long frame = 0;
    Kind kind = Kind::Quit;
    kf::Vec2 at;      // touches: design points
    std::string key;  // Key: "F", "F1" ... "F12"
    int line = 0;     // where it was written
};

class InputScript {
public:
    static constexpr int kFramesPerSecond = 60;

    // Reads a script; on the first mistake returns false with `error` naming
    // the line ("line 3: unknown event 'tapp' ...").
    bool parse(const std::string& text, std::string& error);
    // Reads the file FILE; false with `error` when it cannot be read or is
    // malformed.
    bool load(const std::string& file, std::string& error);

    // Hands every event due at `frame` (or before, if a frame was skipped)
    // to `sink`, in the script's order, each once.
    void deliver(long frame, const std::function<void(const InputEvent&)>& sink);
    bool finished() const { return next_ >= events_.size(); }
    const std::vector<InputEvent>& events() const { return events_; }

private:
    std::vector<InputEvent> events_;
    size_t next_ = 0;
};

// keepfire --record FILE: what the game is given (the touches of the mouse,
// a bot or a script, the back key, the keys, the window's focus) written as
// an input script, a line an event as it happens, so the run can be played
// again with --input (with the same --seed and --clock, the same game).
// The script's finger is one: the first touch that goes down holds it until
// it ends; touches of other fingers meanwhile are left out. Touches are kept
// to the design area.
class InputRecorder {
public:
    InputRecorder() = default;
    ~InputRecorder();
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    // Starts the file with `header` as its comment; false with `error`.
    bool open(const std::string& file, const std::string& header, std::string& error);
    bool isOpen() const { return file_ != nullptr; }

    // `frame` is the frame a replay gives the event at.
    void touch(long frame, kf::TouchPhase phase, int id, kf::Vec2 at);
    void back(long frame);
    void key(long frame, const std::string& name);
    // A word of the script without arguments: "background", "foreground".
    void event(long frame, const char* word);

private:
    void line(long frame, const std::string& text);

    std::FILE* file_ = nullptr;
    int finger_ = -1;  // the touch id that holds the finger; -1: it is up
    long left_ = 0;    // touches of other fingers left out
};
