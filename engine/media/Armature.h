#pragma once
// Skeletal armatures: the shared store of armature data, the armature node
// with its animation player, and a batch node for many armatures.
//
// An Armature draws its bones as child sprites (one per bone, showing the
// bone's current display frame). Bone transforms include skew, which plain
// nodes do not have, so the armature places its bone sprites itself when it
// is drawn: each bone sprite is visited with the armature's world transform
// times the bone's matrix (see ArmatureData.h for the matrices). Other
// children added to an armature are drawn as usual, above the bones.
//
// Geometry: the armature's position is the skeleton's origin (the bones'
// root space). Its content size is the size of the box around the displays
// shown in the current pose (getBoneBox gives the box itself, in the
// armature's space); it follows every change of the pose, worked out when
// asked for. The anchor stays (0, 0) so the content size never shifts the
// picture.
//
// Posing is shared: the bone matrices, displays, z and colours of a pose
// depend only on the data, the movement and the frame, so armatures of the
// same data showing the same frame of the same movement (monsters of one
// kind walking in step) take them from a bounded cache kept with the data
// instead of sampling and multiplying again. The results are the same to the
// bit: an entry holds what the first armature computed, and a frame that
// differs, however little, is a different entry.
//
// Colour and opacity cascade: setColor/setOpacity on the armature multiply
// into every bone (on top of the bone colours of the key frames).
//
// Animation: driven by the armature's update(), so it pauses with the node
// (off the stage, pauseSchedulerAndActions) like its actions and timers.
// Movement events are queued while the animation advances and delivered at
// the end of the armature's update, in order, to the registered target and
// member function. Inside the callback the armature may play another
// movement, or be removed (with cleanup): the events still queued for it are
// then dropped. A movement started from a callback reports its Start event
// in the next update.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Callback.h"
#include "engine/media/ArmatureData.h"
#include "engine/scene/Node.h"

namespace kf {

class Armature;
class Sprite;
struct PoseEntry;
struct PosedBone;

enum class MovementEventType { Start, Complete, LoopComplete };

using MovementEventCallback = Callback<Armature*, MovementEventType, const std::string&>;

// The store: armature data by armature name, loaded once per file name.
class ArmatureDataManager {
public:
    static ArmatureDataManager* getInstance();

    // Loads `file` (through the search path) and its atlases unless it was
    // loaded before. False (logged with the file name) when the file cannot
    // be read or is malformed: nothing of it is registered.
    bool addArmatureFileInfo(const std::string& file);
    // The same from text already read; `fileName` names it in messages and
    // keys the once-only loading; atlases are looked up beside `fileName`
    // (when it has a folder) and through the search path.
    bool addArmatureFileText(std::string_view text, const std::string& fileName);
    bool isFileLoaded(const std::string& file) const;

    std::shared_ptr<const ArmatureData> getArmatureData(const std::string& name) const;
    std::vector<std::string> getArmatureNames() const;
    // Forgets every file and armature (tests); the frame cache is kept.
    void removeAll();

private:
    ArmatureDataManager() = default;
    bool load(std::string_view text, const std::string& key, const std::string& folder);
    std::vector<std::string> files_;
    std::vector<std::shared_ptr<const ArmatureData>> armatures_;
};

class ArmatureAnimation {
public:
    explicit ArmatureAnimation(Armature* owner) : owner_(owner) {}

    // Plays the named movement from its first frame (its pose shows at
    // once; the Start event comes with the next update). loop: -1 as the
    // data says, 0 once, 1 endlessly. An unknown name is logged and changes
    // nothing. Playing the movement that is playing restarts it.
    void play(const std::string& name, int loop = -1);
    // Stops at the current pose (no event); play starts again.
    void stop();
    void pause();
    void resume();
    // Multiplies the frame rate (the monsters' speedFactor); negative counts
    // as 0.
    void setSpeedScale(float s);
    float getSpeedScale() const { return speedScale_; }

    // The movement last played (empty before the first play).
    const std::string& getCurrentMovementID() const { return movementName_; }
    // True while a movement advances: not stopped, paused or complete.
    bool isPlaying() const { return movement_ && playing_ && !paused_; }
    bool isPaused() const { return paused_; }
    bool isComplete() const { return complete_; }
    bool isLooping() const { return loop_; }
    // Current frame of the movement (0 .. its duration).
    float getCurrentFrame() const { return frame_; }
    std::vector<std::string> getMovementNames() const;

    template <class T, class M>
    void setMovementEventCallFunc(T* target, void (M::*fn)(Armature*, MovementEventType, const std::string&))
    {
        callback_ = MovementEventCallback(target, fn);
    }
    void setMovementEventCallback(MovementEventCallback cb) { callback_ = std::move(cb); }

    const MovementData* currentMovement() const { return movement_; }

private:
    friend class Armature;
    // Advances by dt seconds and queues the events that happened.
    void advance(float dt);
    void deliverEvents();

    struct Event {
        MovementEventType type;
        std::string movement;
    };
    Armature* owner_;
    const MovementData* movement_ = nullptr;
    std::string movementName_;
    float frame_ = 0;
    float speedScale_ = 1;
    bool loop_ = false;
    bool playing_ = false;
    bool paused_ = false;
    bool complete_ = false;
    std::vector<Event> events_;
    MovementEventCallback callback_;
};

class Armature : public Node {
public:
    // The armature of that name from the store; null (logged) when the store
    // has no such armature.
    static Ref<Armature> create(const std::string& name);
    static Ref<Armature> createWithData(std::shared_ptr<const ArmatureData> data);
    bool initWithData(std::shared_ptr<const ArmatureData> data);
    ~Armature() override;

    ArmatureAnimation* getAnimation() { return &animation_; }
    const ArmatureData& getArmatureData() const { return *data_; }

    // The sprite that draws a bone (null for an unknown name).
    Sprite* getBoneSprite(const std::string& bone) const;
    // The bone's matrix in the armature's space, as last posed (identity for
    // an unknown name).
    Transform getBoneTransform(const std::string& bone) const;
    // Box around the shown displays, in the armature's space.
    const Rect& getBoneBox() const;

    void update(float dt) override;
    void onEnter() override;
    void cleanup() override;
    void visit(RenderContext& ctx, const Transform& parentWorld) override;

    // Applies the pose of the current movement at its current frame (the
    // setup pose when nothing was played).
    void applyPose();

private:
    struct Bone {
        Ref<Sprite> sprite;
        int display = -1;  // display shown (-1 none)
        int z = 0;
        Transform world;  // bone matrix in armature space
        Transform displayMatrix;
        bool shown = false;
        // Caches of the posing: the bone's timeline in the posed movement and
        // its last key frame, the sines and cosines of the last skew, and the
        // skin matrix of the shown display.
        const BoneTimeline* timeline = nullptr;
        size_t key = 0;
        float skewX = 0, skewY = 0;
        float sinX = 0, cosX = 1, sinY = 0, cosY = 1;
        Transform skin;
        // The colour and opacity last given to the sprite (the setup's white
        // until the first pose sets it).
        Color4B color;
    };
    friend class ArmatureAnimation;
    Armature();
    bool isBoneSprite(const Node* n) const;
    void refreshContentSize() override;
    // Samples every bone of the pose and multiplies the matrices into `out`
    // (one per bone).
    void computePose(const MovementData* mov, float frame, PosedBone* out);

    std::shared_ptr<const ArmatureData> data_;
    ArmatureAnimation animation_;
    std::vector<Bone> bones_;
    std::vector<int> drawOrder_;
    const MovementData* posedMovement_ = nullptr;
    bool posed_ = false;                          // the timelines of posedMovement_ are looked up
    const MovementData* poseMovement_ = nullptr;  // of the pose shown
    // The current pose: its cache entry (while the entry still holds it),
    // what it is a pose of, and a copy of its own when the entry has moved on.
    const PosedBone* pose() const;
    PoseEntry* poseEntry_ = nullptr;
    uint32_t poseGeneration_ = 0;
    float poseFrame_ = 0;
    int look_ = -2;  // the look the sprites show (-2: none yet)
    std::vector<PosedBone> ownPose_;
    bool ownPoseValid_ = false;
    Rect boneBox_;
    unsigned cleanups_ = 0;  // bumps when removed with cleanup
};

// Holds many armatures (the battle's monsters). Children draw as usual in
// z-order; the node exists so the armatures share one parent that can be
// ordered, paused and cleared together.
class BatchNode : public Node {
public:
    static Ref<BatchNode> create();
};

}  // namespace kf
