#pragma once
// Skeletal armature data and the ".ExportJson" loader.
//
// ---------------------------------------------------------------------------
// The ".ExportJson" subset we read (a skeletal-animation JSON document)
// ---------------------------------------------------------------------------
// Every key below is read exactly as written; keys not listed are ignored.
// A document that is not valid JSON, misses a required key, has a key of the
// wrong type or breaks one of the rules marked RULE is rejected as a whole:
// the loader logs "cannot load armature file <name>: <reason>" and registers
// nothing from it. "number" accepts JSON integers and floats that fit a
// float; "int" accepts integers and floats with no fractional part (|v| <=
// 1e9). The document may be at most 16 MiB.
//
// Top level (must be an object):
//   "armature_data"    array, required, >= 1 entry: the armatures (below).
//   "animation_data"   array, optional: the animations, matched to an
//                      armature by "name". An armature without one has no
//                      movements (it shows its setup pose).
//   "config_file_path" array of strings, optional: frame atlases (".plist",
//                      the drawing module's format) that hold the display
//                      frames. Each name is looked up first in the folder of
//                      the ".ExportJson", then through the search path, and
//                      loaded into the shared SpriteFrameCache. An atlas that
//                      cannot be loaded is logged; its displays then draw
//                      nothing (the document is still accepted).
//   "config_png_path"  ignored (each ".plist" names its own texture).
//
// Armature (object in "armature_data"):
//   "name"       string, required: the name armatures are created by
//                ("enemy3"). RULE: unique in the document.
//   "bone_data"  array, required, 1..256 bones.
//
// Bone (object in "bone_data"): its setup pose, relative to its parent.
//   "name"          string, required, non-empty. RULE: unique in the armature.
//   "parent"        string, optional, default "" (a root bone, relative to the
//                   armature's origin). RULE: names a bone of this armature;
//                   no cycles. Parents need not come before children.
//   "x", "y"        number, default 0: position in points in the parent's
//                   space; y grows upwards.
//   "cX", "cY"      number, default 1: scale along the bone's x and y axis.
//   "kX", "kY"      number, default 0: skew in radians, clockwise positive
//                   (as a node's rotation). kY turns the bone's x axis, kX
//                   its y axis; kX == kY == t is a plain clockwise rotation
//                   by t. The bone's local matrix (x' = a x + c y + tx,
//                   y' = b x + d y + ty) is
//                     a = cX cos kY,  b = -cX sin kY,
//                     c = cY sin kX,  d =  cY cos kX,  tx = x, ty = y,
//                   and a bone's world matrix is parent world * local.
//   "z"             int, default 0: draw order among all bones of the
//                   armature (higher in front; equal: document order).
//   "display_data"  array, optional, 0..64 entries: the bone's displays.
//     "name"        string, required: a sprite frame name of the atlases
//                   ("enemy3_head.png"). The frame's centre sits on the
//                   bone's origin.
//     "skin_data"   array, optional: only its first object is read, with
//                   "x", "y", "cX", "cY", "kX", "kY" as for a bone (same
//                   defaults): the display's transform inside the bone.
//     other keys ("displayType" ...) are ignored; every display is a sprite.
//
// Animation (object in "animation_data"):
//   "name"      string, required: the armature it belongs to. RULE: names an
//               armature of this document; at most one animation each.
//   "mov_data"  array, required: the movements.
//
// Movement (object in "mov_data"):
//   "name"           string, required ("walk", "attack", "die", "rebirth",
//                    "xiuli"). RULE: unique in the animation.
//   "dr"             int, required, 1..100000: duration in frames.
//   "lp"             bool (or int 0/1), default false: loops.
//   "sc"             number, default 1, RULE > 0 and <= 100: the movement's
//                    own speed factor.
//   "mov_bone_data"  array, optional: key frames per bone. A bone that has
//                    no entry keeps its setup pose (shows display 0, full
//                    opacity, its own z) while the movement plays.
//
// Timing: frames advance at 60 per second x "sc" x the armature's speed
// scale. A movement takes "dr" frames. A looping movement wraps from frame
// "dr" back to 0; a movement played once stops at frame "dr" and keeps that
// pose. Frame events in the document are not read: the only events are the
// movement events the player generates itself (start, complete, loop
// complete; see Armature.h).
//
// Bone timeline (object in "mov_bone_data"):
//   "name"        string, required. RULE: names a bone of the armature; at
//                 most one timeline per bone and movement.
//   "frame_data"  array, required, >= 1 key frame. RULE: "fi" strictly
//                 increasing, 0 <= fi <= dr.
//
// Key frame (object in "frame_data"): the bone's pose relative to its setup
// pose at frame "fi".
//   "fi"          int, required: the frame index.
//   "x", "y"      number, default 0: added to the setup position.
//   "cX", "cY"    number, default 1: multiply the setup scale.
//   "kX", "kY"    number, default 0: added to the setup skew (radians).
//   "dI"          int, default 0 (-1 for a bone without displays): display
//                 index; -1 hides the bone. RULE: -1 <= dI < displays.
//   "z"           int, optional: the bone's draw order from this frame on
//                 (replaces the bone's "z"); default the bone's "z".
//   "color"       object, optional: "a", "r", "g", "b" ints 0..255, each
//                 default 255 (RULE: in range): the bone's opacity and
//                 colour, multiplied with the armature's (so a tint of the
//                 armature tints every bone).
//   "tweenFrame"  bool, default true: tween towards the next key frame.
//                 When false the frame's values hold until the next one.
//
// Tweening between a key frame A and the next key frame B at frame f
// (A.fi <= f < B.fi) uses t = (f - A.fi) / (B.fi - A.fi), linear:
// x, y, cX, cY, kX, kY (plain linear in radians, no shortest-turn rule) and
// the colour channels. dI and z step: they take A's values. Before the first
// key frame the first frame's values hold; after the last, the last one's.
// ---------------------------------------------------------------------------
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Geometry.h"

namespace kf {

// A bone-space pose: position, scale and skew (radians, clockwise).
struct BonePose {
    float x = 0, y = 0;
    float scaleX = 1, scaleY = 1;
    float skewX = 0, skewY = 0;
    // The local matrix of the header comment.
    Transform matrix() const;
};

struct DisplayData {
    std::string frameName;
    BonePose skin;
};

struct BoneData {
    std::string name;
    std::string parentName;
    int parent = -1;  // index in ArmatureData::bones, -1 for a root
    BonePose pose;
    int z = 0;
    std::vector<DisplayData> displays;
};

struct KeyFrame {
    int frame = 0;
    BonePose delta;  // relative to the setup pose, as in the document
    int displayIndex = 0;
    bool hasZ = false;
    int z = 0;
    Color4B color;
    bool tween = true;
};

struct BoneTimeline {
    int bone = 0;  // index in ArmatureData::bones
    std::vector<KeyFrame> frames;
};

struct MovementData {
    std::string name;
    int duration = 1;  // frames
    bool loop = false;
    float speed = 1;
    std::vector<BoneTimeline> timelines;
    // The timeline of a bone, or null.
    const BoneTimeline* timelineFor(int bone) const;
};

struct PoseCache;

struct ArmatureData {
    std::string name;
    std::vector<BoneData> bones;
    // Bone indices with every parent before its children.
    std::vector<int> boneOrder;
    std::vector<MovementData> movements;
    const MovementData* movement(std::string_view name) const;
    int boneIndex(std::string_view name) const;
    // Poses already worked out, shared by every armature of this data
    // (Armature.cpp makes and fills it).
    mutable std::shared_ptr<PoseCache> poseCache;
};

// The result of parsing one document.
struct ExportJsonDocument {
    std::vector<std::shared_ptr<const ArmatureData>> armatures;
    std::vector<std::string> atlases;  // "config_file_path" as written
};

// Parses `text` (the contents of `fileName`, used in messages). Returns
// false and sets `error` when the document is rejected; never throws.
bool parseExportJson(std::string_view text, ExportJsonDocument& out, std::string& error);

// The state of one bone at a frame of a movement (setup pose combined with
// the tweened key frame). Used by the animation and by tests.
struct BoneState {
    BonePose pose;  // the bone's local pose (setup combined with the frame)
    int displayIndex = 0;
    int z = 0;
    Color4B color;
};
BoneState sampleBone(const BoneData& bone, const BoneTimeline* timeline, float frame);
// The same, with `key` the index of the key frame found by the previous call
// for this timeline (0 at first): it starts the search and is updated.
BoneState sampleBone(const BoneData& bone, const BoneTimeline* timeline, float frame, size_t& key);

}  // namespace kf
