/*
 * Turns an armature JSON document into checked, read-only armature data, and works out what one
 * bone looks like at a given frame. Parsing goes in dependency order: bones are read and linked
 * first, because movements name bones and key frames are checked against the displays of their
 * bone. The read functions share one error string through Reader and pass failure up as false, so
 * the first problem ends the whole parse. Sampling needs nothing from the parser but its result,
 * and relies on the key frame order enforced there.
 */
#include "engine/media/ArmatureData.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>

namespace kf {

using Json = nlohmann::json;

// The skews are angles in radians, each turning one axis: skewY feeds a and b, skewX feeds c and
// d. When both are equal the result is a plain rotation times the scales; for example, scales of 1
// and both skews at pi/2 give a = 0, b = -1, c = 1, d = 0. Unequal skews shear the bone.
Transform BonePose::matrix() const
{
    Transform t;
    t.a = scaleX * std::cos(skewY);
    t.b = -scaleX * std::sin(skewY);
    t.c = scaleY * std::sin(skewX);
    t.d = scaleY * std::cos(skewX);
    t.tx = x;
    t.ty = y;
    return t;
}

// Null means the movement does not animate this bone, and sampleBone then returns the setup pose.
// The pointer refers into the timelines vector, so it must not be kept across a change to that
// vector.
const BoneTimeline* MovementData::timelineFor(int bone) const
{
    for (const auto& tl : timelines)
        if (tl.bone == bone) return &tl;
    return nullptr;
}

const MovementData* ArmatureData::movement(std::string_view name) const
{
    for (const auto& m : movements)
        if (m.name == name) return &m;
    return nullptr;
}

// The index is the position in `bones`, which is file order, not the parents-first order of
// boneOrder. The first match wins, which is why linkBones refuses duplicate names.
int ArmatureData::boneIndex(std::string_view name) const
{
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name) return static_cast<int>(i);
    return -1;
}

namespace {

constexpr size_t kMaxDocumentBytes = 16u << 20;
constexpr size_t kMaxBones = 256;
constexpr size_t kMaxDisplays = 64;
// Also bounds every key frame number, so frames stay far below 2^24 and convert to float exactly
// in sampleBone. The error text in readMovement spells this number out and has to change with it.
constexpr int kMaxDuration = 100000;

// Reads typed keys of one JSON object; the first problem is kept in `error`
// together with where it was found.
class Reader {
public:
    Reader(std::string& error) : error_(error) {}

    // Always returns false so that callers can write `return r.fail(...)`. Later problems never
    // overwrite the first message.
    bool fail(const std::string& where, const std::string& what)
    {
        if (error_.empty()) error_ = where + ": " + what;
        return false;
    }

    // Optional array (absent = empty); out points at it or null.
    bool array(const Json& obj, const char* key, const Json*& out, const std::string& where, bool required)
    {
        // Cleared first so that after a successful call null can only mean the optional key was
        // absent. Otherwise it points into the parsed document and is good only while that
        // document lives.
        out = nullptr;
        auto it = obj.find(key);
        if (it == obj.end()) return required ? fail(where, std::string("missing \"") + key + "\"") : true;
        if (!it->is_array()) return fail(where, std::string("\"") + key + "\" is not an array");
        out = &*it;
        return true;
    }

    bool string(const Json& obj, const char* key, std::string& out, const std::string& where, bool required)
    {
        auto it = obj.find(key);
        if (it == obj.end()) return required ? fail(where, std::string("missing \"") + key + "\"") : true;
        if (!it->is_string()) return fail(where, std::string("\"") + key + "\" is not a string");
        out = it->get_ref<const std::string&>();
        return true;
    }

    bool number(const Json& obj, const char* key, float& out, const std::string& where)
    {
        auto it = obj.find(key);
        // An absent key is no error and leaves `out` alone, so whatever default the caller put
        // there stands.
        if (it == obj.end()) return true;
        if (!it->is_number()) return fail(where, std::string("\"") + key + "\" is not a number");
        double v = it->get<double>();
        float f = static_cast<float>(v);
        // Both widths are tested because a value such as 1e39 is finite as a double but too large
        // for a float.
        if (!std::isfinite(v) || !std::isfinite(f)) return fail(where, std::string("\"") + key + "\" is out of range");
        out = f;
        return true;
    }

    bool integer(const Json& obj, const char* key, int& out, const std::string& where, bool required,
                 bool* present = nullptr)
    {
        if (present) *present = false;
        auto it = obj.find(key);
        if (it == obj.end()) return required ? fail(where, std::string("missing \"") + key + "\"") : true;
        if (!it->is_number()) return fail(where, std::string("\"") + key + "\" is not an int");
        // Read as a double so that 3.0 counts as an integer while 3.5 does not. The limit of 1e9
        // either way is checked before the cast, which therefore always fits an int.
        double v = it->get<double>();
        if (!std::isfinite(v) || v != std::floor(v) || v < -1e9 || v > 1e9)
            return fail(where, std::string("\"") + key + "\" is not an int");
        out = static_cast<int>(v);
        if (present) *present = true;
        return true;
    }

    bool boolean(const Json& obj, const char* key, bool& out, const std::string& where)
    {
        auto it = obj.find(key);
        if (it == obj.end()) return true;
        if (it->is_boolean()) {
            out = it->get<bool>();
            return true;
        }
        // Besides true and false, the integers 0 and 1 are accepted. A number written with a
        // decimal point, such as 1.0, is a float to the JSON library and is refused.
        if (it->is_number_integer() || it->is_number_unsigned()) {
            auto v = it->get<long long>();
            if (v == 0 || v == 1) {
                out = v == 1;
                return true;
            }
        }
        return fail(where, std::string("\"") + key + "\" is not a bool");
    }

    bool object(const Json& j, const std::string& where)
    {
        return j.is_object() ? true : fail(where, "is not an object");
    }

    bool pose(const Json& obj, BonePose& p, const std::string& where)
    {
        return number(obj, "x", p.x, where) && number(obj, "y", p.y, where) && number(obj, "cX", p.scaleX, where) &&
               number(obj, "cY", p.scaleY, where) && number(obj, "kX", p.skewX, where) &&
               number(obj, "kY", p.skewY, where);
    }

private:
    std::string& error_;
};

// Builds the path shown in error messages: base "armature_data[0]", key "bone_data" and index 2
// give "armature_data[0].bone_data[2]". An empty base leaves out the dot.
std::string at(const std::string& base, const char* key, size_t i)
{
    return base + (base.empty() ? "" : ".") + key + "[" + std::to_string(i) + "]";
}

// Keeps the parent only as a name, since the parent may stand later in the file; linkBones
// resolves it once all bones are read.
bool readBone(Reader& r, const Json& j, BoneData& bone, const std::string& where)
{
    if (!r.object(j, where) || !r.string(j, "name", bone.name, where, true) ||
        !r.string(j, "parent", bone.parentName, where, false) || !r.pose(j, bone.pose, where) ||
        !r.integer(j, "z", bone.z, where, false))
        return false;
    if (bone.name.empty()) return r.fail(where, "empty \"name\"");
    const Json* displays = nullptr;
    if (!r.array(j, "display_data", displays, where, false)) return false;
    if (!displays) return true;
    if (displays->size() > kMaxDisplays) return r.fail(where, "too many displays");
    for (size_t i = 0; i < displays->size(); ++i) {
        const Json& d = (*displays)[i];
        std::string w = at(where, "display_data", i);
        DisplayData display;
        if (!r.object(d, w) || !r.string(d, "name", display.frameName, w, true)) return false;
        const Json* skins = nullptr;
        if (!r.array(d, "skin_data", skins, w, false)) return false;
        // Only the first skin entry is read. Without one the display keeps its default skin pose.
        if (skins && !skins->empty()) {
            std::string ws = at(w, "skin_data", 0);
            if (!r.object((*skins)[0], ws) || !r.pose((*skins)[0], display.skin, ws)) return false;
        }
        bone.displays.push_back(std::move(display));
    }
    return true;
}

// Resolves parents and orders bones parents first; rejects cycles.
bool linkBones(Reader& r, ArmatureData& arm, const std::string& where)
{
    std::set<std::string> names;
    for (auto& b : arm.bones)
        if (!names.insert(b.name).second) return r.fail(where, "duplicate bone \"" + b.name + "\"");
    for (auto& b : arm.bones) {
        // A bone without a parent name is a root and keeps its default parent index.
        if (b.parentName.empty()) continue;
        b.parent = arm.boneIndex(b.parentName);
        if (b.parent < 0) return r.fail(where, "bone \"" + b.name + "\" has unknown parent \"" + b.parentName + "\"");
    }
    const size_t n = arm.bones.size();
    std::vector<int> state(n, 0);  // 0 new, 1 placed
    arm.boneOrder.clear();
    // Each pass places the bones whose parent is already placed. With hand (parent arm), arm
    // (parent body) and body in file order, the first pass places body, the second arm, the third
    // hand, giving the order 2, 1, 0. Children listed before their parents cost more passes but
    // are valid.
    while (arm.boneOrder.size() < n) {
        bool progress = false;
        for (size_t i = 0; i < n; ++i) {
            if (state[i]) continue;
            int p = arm.bones[i].parent;
            if (p < 0 || state[static_cast<size_t>(p)]) {
                state[i] = 1;
                arm.boneOrder.push_back(static_cast<int>(i));
                progress = true;
            }
        }
        // A pass that places nothing means the bones left wait on one another; a bone naming
        // itself as parent ends up here too.
        if (!progress) return r.fail(where, "bone parents form a cycle");
    }
    return true;
}

bool readArmature(Reader& r, const Json& j, ArmatureData& arm, const std::string& where)
{
    if (!r.object(j, where) || !r.string(j, "name", arm.name, where, true)) return false;
    const Json* bones = nullptr;
    if (!r.array(j, "bone_data", bones, where, true)) return false;
    if (bones->empty()) return r.fail(where, "no bones");
    if (bones->size() > kMaxBones) return r.fail(where, "too many bones");
    for (size_t i = 0; i < bones->size(); ++i) {
        BoneData bone;
        if (!readBone(r, (*bones)[i], bone, at(where, "bone_data", i))) return false;
        arm.bones.push_back(std::move(bone));
    }
    return linkBones(r, arm, where);
}

bool readKeyFrame(Reader& r, const Json& j, const BoneData& bone, int duration, KeyFrame& kf, const std::string& where)
{
    if (!r.object(j, where) || !r.integer(j, "fi", kf.frame, where, true) || !r.pose(j, kf.delta, where) ||
        !r.integer(j, "dI", kf.displayIndex, where, false) || !r.integer(j, "z", kf.z, where, false, &kf.hasZ) ||
        !r.boolean(j, "tweenFrame", kf.tween, where))
        return false;
    // The end is inclusive: a movement of duration 30 may have a key frame at 30.
    if (kf.frame < 0 || kf.frame > duration) return r.fail(where, "\"fi\" outside 0..dr");
    int displays = static_cast<int>(bone.displays.size());
    // Lets key frames of a bone without displays omit "dI"; they show nothing. If such a bone does
    // give "dI", only -1 passes the check below.
    if (displays == 0 && j.find("dI") == j.end()) kf.displayIndex = -1;
    if (kf.displayIndex < -1 || kf.displayIndex >= displays)
        return r.fail(where, "\"dI\" outside the bone's displays");
    auto c = j.find("color");
    if (c != j.end()) {
        std::string wc = where + ".color";
        if (!r.object(*c, wc)) return false;
        // Channels missing from the object stay at 255. The array is in a, r, g, b order while the
        // colour is built as r, g, b, a, hence the shifted indices below.
        int ch[4] = {255, 255, 255, 255};
        const char* keys[4] = {"a", "r", "g", "b"};
        for (int i = 0; i < 4; ++i) {
            if (!r.integer(*c, keys[i], ch[i], wc, false)) return false;
            if (ch[i] < 0 || ch[i] > 255) return r.fail(wc, std::string("\"") + keys[i] + "\" outside 0..255");
        }
        kf.color = {static_cast<uint8_t>(ch[1]), static_cast<uint8_t>(ch[2]), static_cast<uint8_t>(ch[3]),
                    static_cast<uint8_t>(ch[0])};
    }
    return true;
}

bool readMovement(Reader& r, const Json& j, const ArmatureData& arm, MovementData& mov, const std::string& where)
{
    if (!r.object(j, where) || !r.string(j, "name", mov.name, where, true) ||
        !r.integer(j, "dr", mov.duration, where, true) || !r.boolean(j, "lp", mov.loop, where) ||
        !r.number(j, "sc", mov.speed, where))
        return false;
    if (mov.duration < 1 || mov.duration > kMaxDuration) return r.fail(where, "\"dr\" outside 1..100000");
    // Written as a negated range so that a NaN would fail it as well; a speed of 0 is refused.
    if (!(mov.speed > 0 && mov.speed <= 100)) return r.fail(where, "\"sc\" outside (0, 100]");
    const Json* tls = nullptr;
    if (!r.array(j, "mov_bone_data", tls, where, false)) return false;
    if (!tls) return true;
    for (size_t i = 0; i < tls->size(); ++i) {
        const Json& t = (*tls)[i];
        std::string w = at(where, "mov_bone_data", i);
        std::string name;
        if (!r.object(t, w) || !r.string(t, "name", name, w, true)) return false;
        BoneTimeline tl;
        tl.bone = arm.boneIndex(name);
        if (tl.bone < 0) return r.fail(w, "unknown bone \"" + name + "\"");
        // timelineFor returns the first match, so a second timeline for the same bone would never
        // be used.
        if (mov.timelineFor(tl.bone)) return r.fail(w, "second timeline for bone \"" + name + "\"");
        const Json* frames = nullptr;
        if (!r.array(t, "frame_data", frames, w, true)) return false;
        if (frames->empty()) return r.fail(w, "no key frames");
        const BoneData& bone = arm.bones[static_cast<size_t>(tl.bone)];
        for (size_t k = 0; k < frames->size(); ++k) {
            KeyFrame kf;
            std::string wk = at(w, "frame_data", k);
            if (!readKeyFrame(r, (*frames)[k], bone, mov.duration, kf, wk)) return false;
            // Strictly rising frames are what sampleBone depends on: its search steps through them
            // in order, and it divides by the distance between two neighbours, which is thus at
            // least 1. The first key frame need not be at 0.
            if (!tl.frames.empty() && kf.frame <= tl.frames.back().frame)
                return r.fail(wk, "\"fi\" not increasing");
            tl.frames.push_back(kf);
        }
        mov.timelines.push_back(std::move(tl));
    }
    return true;
}

}  // namespace

bool parseExportJson(std::string_view text, ExportJsonDocument& out, std::string& error)
{
    // Drops whatever the caller's document held, even if parsing then fails.
    out = {};
    error.clear();
    Reader r(error);
    if (text.size() > kMaxDocumentBytes) return r.fail("document", "too large");
    // The last argument turns off exceptions: malformed text comes back as a discarded value,
    // tested next.
    Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) return r.fail("document", "not valid JSON");
    if (!r.object(doc, "document")) return false;

    const Json* arms = nullptr;
    const Json* anims = nullptr;
    const Json* atlases = nullptr;
    if (!r.array(doc, "armature_data", arms, "document", true) ||
        !r.array(doc, "animation_data", anims, "document", false) ||
        !r.array(doc, "config_file_path", atlases, "document", false))
        return false;
    if (arms->empty()) return r.fail("document", "no armatures");

    std::vector<ArmatureData> armatures;
    for (size_t i = 0; i < arms->size(); ++i) {
        ArmatureData arm;
        if (!readArmature(r, (*arms)[i], arm, at("", "armature_data", i))) return false;
        for (auto& other : armatures)
            if (other.name == arm.name) return r.fail(at("", "armature_data", i), "duplicate armature \"" + arm.name + "\"");
        armatures.push_back(std::move(arm));
    }

    std::set<std::string> animated;
    for (size_t i = 0; anims && i < anims->size(); ++i) {
        const Json& a = (*anims)[i];
        std::string w = at("", "animation_data", i);
        std::string name;
        if (!r.object(a, w) || !r.string(a, "name", name, w, true)) return false;
        // The iterator stays valid while movements are added, because `armatures` no longer grows
        // at this point.
        auto arm = std::find_if(armatures.begin(), armatures.end(), [&](auto& x) { return x.name == name; });
        if (arm == armatures.end()) return r.fail(w, "no armature \"" + name + "\"");
        if (!animated.insert(name).second) return r.fail(w, "second animation for \"" + name + "\"");
        const Json* movs = nullptr;
        if (!r.array(a, "mov_data", movs, w, true)) return false;
        for (size_t m = 0; m < movs->size(); ++m) {
            MovementData mov;
            std::string wm = at(w, "mov_data", m);
            if (!readMovement(r, (*movs)[m], *arm, mov, wm)) return false;
            // Movements are looked up by name with the first match winning, so names must be
            // unique within an armature.
            if (arm->movement(mov.name)) return r.fail(wm, "duplicate movement \"" + mov.name + "\"");
            arm->movements.push_back(std::move(mov));
        }
    }

    for (size_t i = 0; atlases && i < atlases->size(); ++i) {
        const Json& s = (*atlases)[i];
        if (!s.is_string()) return r.fail(at("", "config_file_path", i), "is not a string");
        out.atlases.push_back(s.get<std::string>());
    }
    // Armatures are handed over only after the whole document has passed, so a failed parse leaves
    // none in `out`. From here on they are const, which keeps pointers to their movements and
    // timelines steady for as long as the data is held.
    for (auto& arm : armatures) out.armatures.push_back(std::make_shared<const ArmatureData>(std::move(arm)));
    return true;
}

namespace {

float lerp(float a, float b, float t) { return a + (b - a) * t; }

uint8_t lerpByte(uint8_t a, uint8_t b, float t)
{
    if (a == b) return a;  // most colours do not change between key frames
    // Rounds half away from zero like lround (the value is never negative),
    // without the library call: in double, v + 0.5 is exact.
    const float v = std::clamp(lerp(a, b, t), 0.0f, 255.0f);
    // For example, 0 to 255 at t = 0.5 gives 127.5, which becomes 128.
    return static_cast<uint8_t>(static_cast<int>(static_cast<double>(v) + 0.5));
}

}  // namespace

// Searches from the first key frame on each call, for callers that keep no position between calls.
BoneState sampleBone(const BoneData& bone, const BoneTimeline* timeline, float frame)
{
    size_t key = 0;
    return sampleBone(bone, timeline, frame, key);
}

// `key` is only a starting point for the search: any value gives the same result, and one past the
// end, as may be left from another timeline, falls back to 0. It is updated to the key frame
// found, but left alone when there is no timeline. A NaN frame fails every comparison and so shows
// the first key frame.
BoneState sampleBone(const BoneData& bone, const BoneTimeline* timeline, float frame, size_t& key)
{
    BoneState s;
    s.pose = bone.pose;
    s.z = bone.z;
    s.displayIndex = bone.displays.empty() ? -1 : 0;
    if (!timeline || timeline->frames.empty()) return s;

    const auto& frames = timeline->frames;
    // The last key frame at or before `frame` (the first one before it starts),
    // searched from the one found last time: frames mostly move forward a
    // little.
    size_t i = (key < frames.size() && frame == frame) ? key : 0;
    while (i > 0 && static_cast<float>(frames[i].frame) > frame) --i;
    while (i + 1 < frames.size() && static_cast<float>(frames[i + 1].frame) <= frame) ++i;
    key = i;
    const KeyFrame& a = frames[i];
    BonePose d = a.delta;
    Color4B c = a.color;
    // Blending needs a following key frame and a frame strictly past this one. The last test also
    // covers frames before the first key: with keys at 5 and 15, frame 2 selects the key at 5, and
    // without the test t would be -0.3. Before the first key and after the last, the nearest key
    // is held.
    if (a.tween && i + 1 < frames.size() && frame > static_cast<float>(a.frame)) {
        const KeyFrame& b = frames[i + 1];
        // With keys at 10 and 20, frame 14 gives t = 0.4, so an x going from 0 to 50 is at 20.
        float t = (frame - static_cast<float>(a.frame)) / static_cast<float>(b.frame - a.frame);
        d.x = lerp(a.delta.x, b.delta.x, t);
        d.y = lerp(a.delta.y, b.delta.y, t);
        d.scaleX = lerp(a.delta.scaleX, b.delta.scaleX, t);
        d.scaleY = lerp(a.delta.scaleY, b.delta.scaleY, t);
        // Skews blend as plain numbers, without taking the shorter way round: from 3 to -3 the
        // angle passes through 0.
        d.skewX = lerp(a.delta.skewX, b.delta.skewX, t);
        d.skewY = lerp(a.delta.skewY, b.delta.skewY, t);
        c = {lerpByte(a.color.r, b.color.r, t), lerpByte(a.color.g, b.color.g, t), lerpByte(a.color.b, b.color.b, t),
             lerpByte(a.color.a, b.color.a, t)};
    }
    // Key frames hold changes relative to the setup pose: positions and skews add, scales
    // multiply. A setup scale of 2 with a key scale of 0.5 gives 1, and a key scale of 1 keeps the
    // setup's.
    s.pose.x += d.x;
    s.pose.y += d.y;
    s.pose.scaleX *= d.scaleX;
    s.pose.scaleY *= d.scaleY;
    s.pose.skewX += d.skewX;
    s.pose.skewY += d.skewY;
    // The display and z are not blended; they hold from this key frame until the next one is
    // reached. A z replaces the bone's own rather than adding to it, and a key frame without one
    // falls back to the setup z, not to that of an earlier key.
    s.displayIndex = a.displayIndex;
    if (a.hasZ) s.z = a.z;
    s.color = c;
    return s;
}

}  // namespace kf
