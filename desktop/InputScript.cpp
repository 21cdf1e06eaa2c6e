/*
 * Reads a text script of timed input events and plays it back by frame, and records real input in
 * the same format so that it can be played again. parse checks the whole text, including the order
 * of times and whether the finger is down, and keeps either all events or none. deliver then walks
 * the list once with a cursor, so it expects frame numbers that do not go back. InputRecorder
 * follows one finger at a time, because the parser accepts no second one, and writes each line
 * with words the parser knows.
 */
#include "desktop/InputScript.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Far enough for any session (about 19 days at 60 frames a second).
constexpr long kLastFrame = 100000000;
constexpr float kDesignWidth = 800, kDesignHeight = 480;
constexpr double kFramesPerSecond = InputScript::kFramesPerSecond;

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    // A '#' starts a comment anywhere in the line; without one, find gives npos and the whole line
    // is taken.
    std::istringstream in(line.substr(0, line.find('#')));
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// "120", "2.5s", "+3", "+0.5s" as a frame; false when it is none of these.
bool parseWhen(const std::string& text, long previous, long& frame)
{
    std::string t = text;
    const bool relative = !t.empty() && t[0] == '+';
    if (relative) t.erase(0, 1);
    const bool seconds = !t.empty() && t.back() == 's';
    if (seconds) t.pop_back();
    // Requiring a leading digit shuts out what strtod and strtol would otherwise accept, such as
    // signs, spaces, "inf" and "nan". It also rejects "+-3", which would step back in time.
    if (t.empty() || t[0] < '0' || t[0] > '9') return false;
    errno = 0;
    char* end = nullptr;
    long n = 0;
    if (seconds) {
        const double s = std::strtod(t.c_str(), &end);
        // The range is tested before rounding, so lround gets a value that fits a long.
        if (*end != '\0' || errno != 0 || !std::isfinite(s) || s * kFramesPerSecond > double(kLastFrame))
            return false;
        n = std::lround(s * kFramesPerSecond);
    } else {
        n = std::strtol(t.c_str(), &end, 10);
        if (*end != '\0' || errno != 0 || n > kLastFrame) return false;
    }
    // At 60 frames a second "2.5s" is frame 150, and "+0.5s" after it is 180. The sum is checked
    // again, as two valid numbers can pass the limit together.
    frame = relative ? previous + n : n;
    return frame <= kLastFrame;
}

bool parseCoordinate(const std::string& text, float limit, float& out)
{
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Both edges are allowed, so 0 and the limit itself pass. On failure out is left unchanged.
    if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || v < 0 || v > limit) return false;
    out = float(v);
    return true;
}

bool isKeyName(const std::string& k)
{
    if (k == "F") return true;
    // Accepts F1 to F12 without leading zeros: F0, F01 and F13 are refused.
    if (k.size() < 2 || k.size() > 3 || k[0] != 'F') return false;
    for (size_t i = 1; i < k.size(); ++i)
        if (k[i] < '0' || k[i] > '9') return false;
    const int n = std::atoi(k.c_str() + 1);
    return n >= 1 && n <= 12 && k[1] != '0';
}

struct Word {
    const char* name;
    InputEvent::Kind kind;
};
// Events that consist of the verb alone. A new one also needs its name in the "unknown event"
// message of parse.
constexpr Word kNoArgument[] = {
    {"back", InputEvent::Kind::Back},
    {"background", InputEvent::Kind::Background},
    {"foreground", InputEvent::Kind::Foreground},
    {"audio-lost", InputEvent::Kind::AudioLost},
    {"display-change", InputEvent::Kind::DisplayChange},
    {"render-reset", InputEvent::Kind::RenderReset},
    {"quit", InputEvent::Kind::Quit},
};

}  // namespace

bool InputScript::parse(const std::string& text, std::string& error)
{
    // Starting clean lets the same object parse another script and play it from the beginning.
    events_.clear();
    next_ = 0;
    long previous = 0;
    int previousLine = 0;
    int fingerSince = 0;  // the line that put the finger down; 0: it is up
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Dropping the events read so far means a script with an error plays nothing, not its
        // first half. Returning false lets callers leave parse in one statement.
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            events_.clear();
            return false;
        };
        const std::vector<std::string> w = words(line);
        if (w.empty()) continue;
        long frame = 0;
        if (!parseWhen(w[0], previous, frame))
            return fail("'" + w[0] +
                        "' is not a time (a frame number, seconds such as 2.5s, or +N or +Ns after the "
                        "previous event)");
        // Equal times are fine: such events are delivered in the order of their lines.
        if (frame < previous)
            return fail("the time goes back: frame " + std::to_string(frame) + " comes before frame " +
                        std::to_string(previous) + " of line " + std::to_string(previousLine));
        if (w.size() < 2) return fail("a time without an event");
        const std::string& verb = w[1];
        InputEvent e;
        e.frame = frame;
        e.line = number;
        // Counts the words expected after the verb, for the check on leftovers below.
        size_t arguments = 0;
        if (verb == "down" || verb == "move" || verb == "up" || verb == "tap" || verb == "cancel") {
            arguments = 2;
            if (w.size() < 4) return fail("'" + verb + "' needs X and Y in design points");
            if (!parseCoordinate(w[2], kDesignWidth, e.at.x))
                return fail("x '" + w[2] + "' is not a number from 0 to 800");
            if (!parseCoordinate(w[3], kDesignHeight, e.at.y))
                return fail("y '" + w[3] + "' is not a number from 0 to 480");
            // Down and tap need the finger up; move, up and cancel need it down. So the delivered
            // touches form complete strokes, except that the last may stay down at the end of the
            // script.
            const bool down = fingerSince != 0;
            if ((verb == "down" || verb == "tap") && down)
                return fail("'" + verb + "' while the finger is down (since line " +
                            std::to_string(fingerSince) + ")");
            if ((verb == "move" || verb == "up" || verb == "cancel") && !down)
                return fail("'" + verb + "' while no finger is down");
        } else if (verb == "key") {
            arguments = 1;
            if (w.size() < 3 || !isKeyName(w[2]))
                return fail("'key' needs a key name: F, or F1 to F12" +
                            (w.size() < 3 ? std::string() : " (not '" + w[2] + "')"));
            e.kind = InputEvent::Kind::Key;
            e.key = w[2];
        } else {
            const Word* found = nullptr;
            for (const Word& k : kNoArgument)
                if (verb == k.name) found = &k;
            if (!found)
                return fail("unknown event '" + verb +
                            "' (down, move, up, tap, cancel, back, key, background, foreground, "
                            "audio-lost, display-change, render-reset, quit)");
            e.kind = found->kind;
        }
        // For "5 tap 10 20 30" there are five words where four are expected, and the message names
        // w[4], "30".
        if (w.size() > 2 + arguments) return fail("unexpected '" + w[2 + arguments] + "' after the event");
        if (verb == "tap") {
            // A tap becomes a down and an up on the same frame and point. The up is pushed by the
            // shared line below, and fingerSince stays 0 because the finger is up again.
            e.kind = InputEvent::Kind::Down;
            events_.push_back(e);
            e.kind = InputEvent::Kind::Up;
        } else if (verb == "down") {
            e.kind = InputEvent::Kind::Down;
            fingerSince = number;
        } else if (verb == "move") {
            e.kind = InputEvent::Kind::Move;
        } else if (verb == "up" || verb == "cancel") {
            e.kind = verb == "up" ? InputEvent::Kind::Up : InputEvent::Kind::Cancel;
            fingerSince = 0;
        }
        events_.push_back(e);
        previous = frame;
        previousLine = number;
    }
    return true;
}

bool InputScript::load(const std::string& file, std::string& error)
{
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) {
        error = "cannot be read";
        return false;
    }
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    // fread returns 0 both at the end of the file and on an error. Only ferror tells them apart,
    // and half a script must not be parsed.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = "cannot be read";
        return false;
    }
    return parse(text, error);
}

// Hands over every event due by this frame, so events of a skipped frame number arrive late but
// are not lost. The sink gets a reference into events_ and must not call parse, which clears that
// list.
void InputScript::deliver(long frame, const std::function<void(const InputEvent&)>& sink)
{
    while (next_ < events_.size() && events_[next_].frame <= frame) sink(events_[next_++]);
}

InputRecorder::~InputRecorder()
{
    if (!file_) return;
    // The total is known only now. It is written as a comment, so the recording still parses.
    if (left_ > 0) std::fprintf(file_, "# %ld touches of other fingers were left out\n", left_);
    std::fclose(file_);
}

bool InputRecorder::open(const std::string& file, const std::string& header, std::string& error)
{
    file_ = std::fopen(file.c_str(), "w");
    if (!file_) {
        error = "cannot be written";
        return false;
    }
    std::fprintf(file_, "# %s\n", header.c_str());
    std::fflush(file_);
    return true;
}

void InputRecorder::line(long frame, const std::string& text)
{
    if (!file_) return;
    std::fprintf(file_, "%ld %s\n", frame, text.c_str());
    // A line at a time: what was played is on disk however the run ends.
    std::fflush(file_);
}

void InputRecorder::touch(long frame, kf::TouchPhase phase, int id, kf::Vec2 at)
{
    if (!file_) return;
    char where[64];
    // Nine significant digits bring a float back exactly. Clamping keeps touches outside the
    // design area within the range parse accepts.
    std::snprintf(where, sizeof where, " %.9g %.9g", double(std::clamp(at.x, 0.0f, kDesignWidth)),
                  double(std::clamp(at.y, 0.0f, kDesignHeight)));
    switch (phase) {
        case kf::TouchPhase::Began:
            // The same finger going down again means its end never arrived. Closing the old stroke
            // first avoids two downs in a row, which parse refuses.
            if (finger_ == id) line(frame, std::string("cancel") + where);  // the old touch is lost
            // Another finger is counted once, here; its moves and its end are ignored below
            // because the id does not match.
            if (finger_ >= 0 && finger_ != id) {
                ++left_;
                return;
            }
            finger_ = id;
            line(frame, std::string("down") + where);
            return;
        case kf::TouchPhase::Moved:
            if (id == finger_) line(frame, std::string("move") + where);
            return;
        case kf::TouchPhase::Ended:
        case kf::TouchPhase::Cancelled:
            if (id != finger_) return;
            // Frees the place, so whichever finger goes down next is recorded.
            finger_ = -1;
            line(frame, std::string(phase == kf::TouchPhase::Ended ? "up" : "cancel") + where);
            return;
    }
}

void InputRecorder::back(long frame)
{
    line(frame, "back");
}

void InputRecorder::key(long frame, const std::string& name)
{
    line(frame, "key " + name);
}

void InputRecorder::event(long frame, const char* word)
{
    // The word is written as given, so it must be one of those in kNoArgument for the recording to
    // load.
    line(frame, word);
}
