/*
 * Loads skeletal armatures from exported JSON, plays their movements and draws them with one
 * sprite per bone. The manager keeps parsed data by name, and armatures share it. Each update
 * advances the frame, applies the pose and then delivers the queued events, so callbacks see the
 * new pose. Computed poses live in a cache attached to the shared data, so armatures showing the
 * same frame of the same movement compute it once. An armature remembers its cache entry and that
 * entry's generation, and works the pose out again for itself if the entry has been refilled.
 */
#include "engine/media/Armature.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"

namespace kf {

namespace {

constexpr float kFramesPerSecond = 60;
constexpr int kMaxLoopEventsPerUpdate = 4;

std::string folderOf(const std::string& path)
{
    // Keeps the slash, so an atlas name can be appended directly: "a/b.json" gives "a/", and a
    // bare file name gives an empty string.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// std::fmin/std::fmax (the same results, NaN included) without the library
// calls: the box of the pose is computed for every armature every frame.
inline float minOf(float a, float b)
{
    // The test a != a is true only for NaN, in which case b is taken; a NaN in b fails the
    // comparison and leaves a.
    return (b < a || a != a) ? b : a;
}
inline float maxOf(float a, float b)
{
    return (a < b || a != a) ? b : a;
}

Rect unite(const Rect& a, const Rect& b)
{
    float x0 = minOf(a.minX(), b.minX()), y0 = minOf(a.minY(), b.minY());
    float x1 = maxOf(a.maxX(), b.maxX()), y1 = maxOf(a.maxY(), b.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

// Transform::applyRect with the inline min and max.
Rect boxOf(const Transform& t, const Rect& r)
{
    // All four corners are needed, since a rotation or skew can make any of them the outermost.
    Vec2 p[4] = {t.apply({r.minX(), r.minY()}), t.apply({r.maxX(), r.minY()}), t.apply({r.minX(), r.maxY()}),
                 t.apply({r.maxX(), r.maxY()})};
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = minOf(x0, q.x);
        x1 = maxOf(x1, q.x);
        y0 = minOf(y0, q.y);
        y1 = maxOf(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

// ---------------------------------------------------------------------------
// ArmatureDataManager

ArmatureDataManager* ArmatureDataManager::getInstance()
{
    static ArmatureDataManager* instance = new ArmatureDataManager();
    return instance;
}

bool ArmatureDataManager::isFileLoaded(const std::string& file) const
{
    return std::find(files_.begin(), files_.end(), file) != files_.end();
}

bool ArmatureDataManager::addArmatureFileInfo(const std::string& file)
{
    // Files are known by the name the caller gave, not by the resolved path.
    if (isFileLoaded(file)) return true;
    FileUtils* fu = FileUtils::getInstance();
    std::string path = fu->fullPathForFilename(file);
    // Stays false when the path is empty, so a file not found and a file not readable end in the
    // same message.
    bool ok = false;
    std::string text = path.empty() ? std::string() : fu->getFileData(path, false, &ok);
    if (!ok) {
        kf::log("cannot load armature file %s: cannot read", file.c_str());
        return false;
    }
    return load(text, file, folderOf(path));
}

bool ArmatureDataManager::addArmatureFileText(std::string_view text, const std::string& fileName)
{
    if (isFileLoaded(fileName)) return true;
    return load(text, fileName, folderOf(fileName));
}

bool ArmatureDataManager::load(std::string_view text, const std::string& key, const std::string& folder)
{
    ExportJsonDocument doc;
    std::string error;
    if (!parseExportJson(text, doc, error)) {
        kf::log("cannot load armature file %s: %s", key.c_str(), error.c_str());
        return false;
    }
    FileUtils* fu = FileUtils::getInstance();
    for (const auto& atlas : doc.atlases) {
        std::string path;
        // The atlas is looked for beside the armature file first, then under its own name: for
        // folder "hero/", "body.plist" is tried as "hero/body.plist" and then as "body.plist".
        if (!folder.empty() && !FileUtils::isAbsolutePath(atlas))
            path = fu->fullPathForFilename(folder + atlas);
        if (path.empty()) path = fu->fullPathForFilename(atlas);
        if (path.empty()) {
            // A missing atlas does not fail the load. The armature still works, and bones whose
            // frames cannot be found stay hidden.
            kf::log("armature file %s: atlas %s not found", key.c_str(), atlas.c_str());
            continue;
        }
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile(path);
    }
    for (auto& arm : doc.armatures) {
        auto same =
            std::find_if(armatures_.begin(), armatures_.end(), [&](auto& a) { return a->name == arm->name; });
        // A later armature of the same name takes the place of the earlier one. Armatures already
        // created hold their old data through a shared_ptr and go on with it.
        if (same != armatures_.end())
            *same = arm;
        else
            armatures_.push_back(arm);
    }
    // Recorded only after a successful parse, so a file that failed can be tried again.
    files_.push_back(key);
    return true;
}

std::shared_ptr<const ArmatureData> ArmatureDataManager::getArmatureData(const std::string& name) const
{
    for (const auto& a : armatures_)
        if (a->name == name) return a;
    return nullptr;
}

std::vector<std::string> ArmatureDataManager::getArmatureNames() const
{
    std::vector<std::string> names;
    for (const auto& a : armatures_) names.push_back(a->name);
    return names;
}

void ArmatureDataManager::removeAll()
{
    // Living armatures keep their data through their own shared_ptr. Sprite frames already loaded
    // stay in SpriteFrameCache.
    files_.clear();
    armatures_.clear();
}

// ---------------------------------------------------------------------------
// ArmatureAnimation

void ArmatureAnimation::play(const std::string& name, int loop)
{
    // An unknown name changes nothing: the movement that was playing goes on.
    const MovementData* mov = owner_->data_->movement(name);
    if (!mov) {
        kf::log("armature %s has no movement %s", owner_->data_->name.c_str(), name.c_str());
        return;
    }
    movement_ = mov;
    movementName_ = name;
    frame_ = 0;
    // A negative loop takes the movement's own setting, 0 plays once, and a positive value
    // repeats.
    loop_ = loop < 0 ? mov->loop : loop > 0;
    playing_ = true;
    paused_ = false;
    complete_ = false;
    // Queued rather than called, so play() never runs the callback itself; the event goes out with
    // deliverEvents().
    events_.push_back({MovementEventType::Start, name});
    // Shows the first frame at once instead of leaving the old pose up until the next update.
    owner_->applyPose();
}

void ArmatureAnimation::stop()
{
    // movement_ and frame_ are kept, so the armature holds its present pose, and no event is
    // queued.
    playing_ = false;
}
void ArmatureAnimation::pause()
{
    paused_ = true;
}
void ArmatureAnimation::resume()
{
    paused_ = false;
}

void ArmatureAnimation::setSpeedScale(float s)
{
    // Zero, negative, NaN and infinite scales all become 0, which holds the movement at its
    // current frame.
    speedScale_ = (s > 0 && std::isfinite(s)) ? s : 0.0f;
}

std::vector<std::string> ArmatureAnimation::getMovementNames() const
{
    std::vector<std::string> names;
    for (const auto& m : owner_->data_->movements) names.push_back(m.name);
    return names;
}

void ArmatureAnimation::advance(float dt)
{
    if (!isPlaying() || !(dt > 0)) return;
    const float duration = static_cast<float>(movement_->duration);
    // At speed and scale 1, a dt of 0.5 s moves the movement on by 30 frames.
    frame_ += dt * kFramesPerSecond * movement_->speed * speedScale_;
    if (frame_ >= duration) {
        if (loop_) {
            float wraps = std::floor(frame_ / duration);
            frame_ -= wraps * duration;
            // Catches rounding that leaves the frame just outside the range. Written as a negation
            // so that NaN, which a movement of duration 0 produces, also becomes 0.
            if (!(frame_ >= 0 && frame_ < duration)) frame_ = 0;
            // Capped before the cast, as converting infinity or NaN to int is undefined; fmin
            // returns the cap when wraps is NaN. A movement of 10 frames pushed from 0 to 60 wraps
            // 6 times but queues 4 events.
            int n = static_cast<int>(std::fmin(wraps, static_cast<float>(kMaxLoopEventsPerUpdate)));
            for (int i = 0; i < n; ++i) events_.push_back({MovementEventType::LoopComplete, movementName_});
        } else {
            // Clamped to the end, so a movement played once stays on its last pose however far dt
            // overshot.
            frame_ = duration;
            playing_ = false;
            complete_ = true;
            events_.push_back({MovementEventType::Complete, movementName_});
        }
    }
    owner_->applyPose();
}

void ArmatureAnimation::deliverEvents()
{
    if (events_.empty()) return;
    // A callback may drop the last outside reference to the armature, and this animation is a
    // member of it.
    Ref<Armature> keep(owner_);
    std::vector<Event> events;
    // Events queued by a callback, such as the Start of a new play(), go to the emptied events_
    // and wait for the next delivery, so the loop's own list never changes.
    events.swap(events_);
    const unsigned generation = owner_->cleanups_;
    for (const auto& e : events) {
        if (owner_->cleanups_ != generation) break;  // removed by an earlier callback
        callback_(owner_, e.type, e.movement);
    }
}

// ---------------------------------------------------------------------------
// Armature

Ref<Armature> Armature::create(const std::string& name)
{
    auto data = ArmatureDataManager::getInstance()->getArmatureData(name);
    if (!data) {
        kf::log("no armature named %s", name.c_str());
        return nullptr;
    }
    return createWithData(std::move(data));
}

Ref<Armature> Armature::createWithData(std::shared_ptr<const ArmatureData> data)
{
    if (!data) return nullptr;
    Ref<Armature> arm = adoptRef(new Armature());
    if (!arm->initWithData(std::move(data))) return nullptr;
    return arm;
}

bool Armature::initWithData(std::shared_ptr<const ArmatureData> data)
{
    if (!Node::init() || !data) return false;
    data_ = std::move(data);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    bones_.resize(data_->bones.size());
    for (size_t i = 0; i < bones_.size(); ++i) {
        Ref<Sprite> s = Sprite::create();
        s->setUserData(this);  // marks the bone sprites among the children
        // Hidden until a pose gives the bone a display whose sprite frame exists.
        s->setVisible(false);
        bones_[i].sprite = s;
        addChild(s);
    }
    scheduleUpdate();
    // Needs the bones and sprites made above; it puts the setup pose on them, as no movement has
    // been played yet.
    applyPose();
    return true;
}

bool Armature::isBoneSprite(const Node* n) const
{
    // Other children must not carry this armature as their user data, or visit() would take them
    // for bone sprites and leave them out.
    return n->getUserData() == this;
}

Sprite* Armature::getBoneSprite(const std::string& bone) const
{
    int i = data_->boneIndex(bone);
    return i < 0 ? nullptr : bones_[static_cast<size_t>(i)].sprite.get();
}


// ---------------------------------------------------------------------------
// The shared pose cache

// One pose of one bone.
struct PosedBone {
    // Relative to the armature, not to the scene: visit() puts the node's own world transform in
    // front.
    Transform world;
    Transform displayMatrix;  // world times the shown display's skin
    int display = -1;
    int z = 0;
    Color4B color;
};

// A pose: the movement (null: the setup pose) and the frame's bits are the
// key; its bones lie in the cache's one array. `generation` counts the
// poses the entry has held, so an armature can tell its pose is still there.
// `look` names the displays, z and colours of all bones together (poses
// that differ only in where the bones are share it; -1: not named).
struct PoseEntry {
    const MovementData* movement = nullptr;
    PosedBone* bones = nullptr;
    uint32_t frameBits = 0;
    uint32_t generation = 0;
    int look = -1;
    bool used = false;
    bool boxKnown = false;
    Rect box;
    bool matches(const MovementData* mov, uint32_t bits) const
    {
        // The used flag matters because a blank entry has a null movement and zero bits, which is
        // exactly the key of the setup pose.
        return used && movement == mov && frameBits == bits;
    }
};

// Two-way sets of entries; a miss replaces the entry of its set used less
// recently. Made when the first armature of the data is posed.
struct PoseCache {
    // With two ways per set this makes 512 entries, so data with 20 bones holds room for 10240
    // posed bones.
    static constexpr size_t kSets = 256;
    static constexpr size_t kMaxLooks = 512;
    explicit PoseCache(size_t boneCount)
        : boneCount(boneCount), entries(2 * kSets), bones(2 * kSets * boneCount), recent(kSets, 0)
    {
        // Each entry points at its own stretch of the shared array: with 20 bones, entry 3 starts
        // at index 60. The array must never be resized after this, or the pointers would dangle.
        for (size_t i = 0; i < entries.size(); ++i) entries[i].bones = bones.data() + i * boneCount;
    }
    size_t boneCount;
    std::vector<PoseEntry> entries;
    std::vector<PosedBone> bones;
    std::vector<uint8_t> recent;  // way used last, per set
    // The looks seen so far, each boneCount (display, z, colour) triples.
    struct Look {
        int display, z;
        Color4B color;
        bool operator==(const Look&) const = default;
    };
    std::vector<std::vector<Look>> looks;

    // The entry holding the pose, or (hit false) the one to fill with it.
    PoseEntry& find(const MovementData* mov, uint32_t bits, const ArmatureData& data, bool& hit)
    {
        // 0 is kept for the setup pose, so the first movement counts as 1.
        const uint64_t movIndex = mov ? uint64_t(mov - data.movements.data()) + 1 : 0;
        // The shift keeps the frame bits clear of movement numbers below 65536 before the two are
        // mixed.
        const uint64_t h = ((uint64_t(bits) << 16) ^ movIndex) * 0x9E3779B97F4A7C15ull;
        // The top 8 bits already give 0 to 255, one for each of the 256 sets.
        const size_t set = size_t(h >> 56) % kSets;
        for (size_t way = 0; way < 2; ++way) {
            PoseEntry& e = entries[2 * set + way];
            if (e.matches(mov, bits)) {
                recent[set] = uint8_t(way);
                hit = true;
                return e;
            }
        }
        // The way not used last is the one to replace: if way 0 was used last, way 1 is taken. Its
        // old contents remain until the caller fills in the new pose and key.
        const size_t way = recent[set] ^ 1u;
        recent[set] = uint8_t(way);
        hit = false;
        return entries[2 * set + way];
    }

    // The name of the entry's look (-1 once there are too many to name).
    int lookOf(const PoseEntry& e)
    {
        // Compares with every known look in turn, which is affordable because applyPose() asks
        // only after a cache miss.
        std::vector<Look> look(boneCount);
        for (size_t i = 0; i < boneCount; ++i) look[i] = {e.bones[i].display, e.bones[i].z, e.bones[i].color};
        for (size_t i = 0; i < looks.size(); ++i)
            if (looks[i] == look) return int(i);
        // Past 512 looks the answer is -1, and applyPose() then goes through all bones whenever it
        // applies such a pose.
        if (looks.size() >= kMaxLooks) return -1;
        looks.push_back(std::move(look));
        return int(looks.size() - 1);
    }
};

namespace {

uint32_t bitsOf(float f)
{
    // Keys compare by exact bits, so a NaN frame matches itself, while 0.0 and -0.0 count as two
    // poses.
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

}  // namespace

// Defined here, where the pose types are complete.
Armature::Armature() : animation_(this)
{
}
Armature::~Armature() = default;

void Armature::computePose(const MovementData* mov, float frame, PosedBone* out)
{
    // Timelines are looked up again only when the movement differs from the one computed last.
    // That can differ from the movement last applied, since a cache hit skips this method
    // altogether.
    if (!posed_ || mov != posedMovement_) {
        for (size_t i = 0; i < bones_.size(); ++i) {
            bones_[i].timeline = mov ? mov->timelineFor(static_cast<int>(i)) : nullptr;
            bones_[i].key = 0;
        }
        posedMovement_ = mov;
    }
    // boneOrder has to list a parent before its children, because a child multiplies with the
    // parent's world matrix already written to out.
    for (int idx : data_->boneOrder) {
        const BoneData& bd = data_->bones[static_cast<size_t>(idx)];
        Bone& b = bones_[static_cast<size_t>(idx)];
        BoneState st = sampleBone(bd, b.timeline, frame, b.key);
        // BonePose::matrix, with the sines and cosines kept while the skew
        // stays (most bones only move or do not change).
        const BonePose& p = st.pose;
        if (p.skewX != b.skewX || p.skewY != b.skewY) {
            b.skewX = p.skewX;
            b.skewY = p.skewY;
            b.sinX = std::sin(p.skewX);
            b.cosX = std::cos(p.skewX);
            b.sinY = std::sin(p.skewY);
            b.cosY = std::cos(p.skewY);
        }
        Transform local;
        // With both skews 0 this is a plain scale and move: scales 2 and 3 give a = 2, d = 3, and
        // b and c are 0.
        local.a = p.scaleX * b.cosY;
        local.b = -p.scaleX * b.sinY;
        local.c = p.scaleY * b.sinX;
        local.d = p.scaleY * b.cosX;
        local.tx = p.x;
        local.ty = p.y;
        PosedBone& pb = out[idx];
        pb.world = bd.parent < 0 ? local : out[bd.parent].world * local;
        pb.display = st.displayIndex;
        pb.z = st.z;
        pb.color = st.color;
        // Without a display, displayMatrix keeps what an earlier pose left there, so readers check
        // the bone's shown flag before using it.
        if (pb.display >= 0) {
            const DisplayData& dd = bd.displays[static_cast<size_t>(pb.display)];
            // b.skin belongs to b.display, the display last applied, and can be reused while the
            // pose shows the same one.
            if (pb.display != b.display) b.skin = dd.skin.matrix();
            pb.displayMatrix = pb.world * b.skin;
        }
    }
}

void Armature::applyPose()
{
    const MovementData* mov = animation_.movement_;
    // Without a movement the frame is pinned to 0, so the setup pose has a single key.
    const float frame = mov ? animation_.frame_ : 0.0f;
    const uint32_t bits = bitsOf(frame);
    // Shared by all armatures, so a missing frame name is logged once rather than for each
    // armature or pose.
    static std::unordered_set<std::string> reportedMissing;

    if (!data_->poseCache) data_->poseCache = std::make_shared<PoseCache>(bones_.size());
    PoseCache& cache = *data_->poseCache;
    bool hit = false;
    PoseEntry& entry = cache.find(mov, bits, *data_, hit);
    if (!hit) {
        computePose(mov, frame, entry.bones);
        entry.movement = mov;
        entry.frameBits = bits;
        entry.used = true;
        // The stored box was that of the replaced pose. The new generation likewise tells
        // armatures still pointing at this entry that their pose is gone from it.
        entry.boxKnown = false;
        ++entry.generation;
        entry.look = cache.lookOf(entry);
    }
    // True for the first pose, so the draw order gets built even if no z differs from its initial
    // value.
    bool zChanged = !posed_;
    posed_ = true;

    // Displays, z and colours: only when the look changes (mostly only the
    // bones' places do).
    if (entry.look < 0 || entry.look != look_) {
        for (int idx : data_->boneOrder) {
            const PosedBone& pb = entry.bones[idx];
            Bone& b = bones_[static_cast<size_t>(idx)];
            if (b.z != pb.z) zChanged = true;
            b.z = pb.z;
            if (pb.display != b.display) {
                const BoneData& bd = data_->bones[static_cast<size_t>(idx)];
                b.display = pb.display;
                SpriteFrame* f = nullptr;
                if (b.display >= 0) {
                    const DisplayData& dd = bd.displays[static_cast<size_t>(b.display)];
                    // Set here as well as in computePose(), since after a cache hit computePose()
                    // has not run and its next run relies on the skin matching b.display.
                    b.skin = dd.skin.matrix();
                    f = SpriteFrameCache::getInstance()->getSpriteFrame(dd.frameName);
                    if (!f && reportedMissing.insert(dd.frameName).second)
                        kf::log("armature %s: no sprite frame %s", data_->name.c_str(), dd.frameName.c_str());
                }
                if (f) b.sprite->setDisplayFrame(f);
                // If the frame is missing the sprite keeps its former one but is hidden.
                b.shown = f != nullptr;
                b.sprite->setVisible(b.shown);
            }
            // The bone sprites are the armature's own: only the pose sets
            // their colour and opacity.
            if (!(pb.color == b.color)) {
                b.color = pb.color;
                Sprite* sprite = b.sprite.get();
                Color3B rgb{pb.color.r, pb.color.g, pb.color.b};
                if (!(sprite->getColor() == rgb)) sprite->setColor(rgb);
                if (sprite->getOpacity() != pb.color.a) sprite->setOpacity(pb.color.a);
            }
        }
        look_ = entry.look;
    }
    // The bones' matrices stay in the entry; the box waits until asked for.
    poseEntry_ = &entry;
    poseGeneration_ = entry.generation;
    poseMovement_ = mov;
    poseFrame_ = frame;
    // ownPose_ was worked out for the previous pose and must not be served for this one.
    ownPoseValid_ = false;
    markContentSizeStale();

    // Draw order: by z, equal z in bone order (a stable sort of the bones).
    // Sorted again only when a z changed; insertion sort, as the order is
    // nearly right already.
    if (zChanged) {
        if (drawOrder_.size() != bones_.size()) {
            drawOrder_.resize(bones_.size());
            for (size_t i = 0; i < drawOrder_.size(); ++i) drawOrder_[i] = static_cast<int>(i);
        }
        // Breaking ties by bone index makes the result independent of the previous order: z values
        // 2, 0, 2 give the order 1, 0, 2.
        auto before = [&](int a, int b) {
            int za = bones_[static_cast<size_t>(a)].z, zb = bones_[static_cast<size_t>(b)].z;
            return za < zb || (za == zb && a < b);
        };
        for (size_t i = 1; i < drawOrder_.size(); ++i) {
            int v = drawOrder_[i];
            size_t j = i;
            for (; j > 0 && before(v, drawOrder_[j - 1]); --j) drawOrder_[j] = drawOrder_[j - 1];
            drawOrder_[j] = v;
        }
    }
}

Transform Armature::getBoneTransform(const std::string& bone) const
{
    int i = data_->boneIndex(bone);
    // An unknown bone yields a default Transform.
    return i < 0 ? Transform() : pose()[i].world;
}

const PosedBone* Armature::pose() const
{
    // The result is for use right away: a later miss by any armature with the same data can refill
    // the entry.
    if (poseEntry_ && poseEntry_->generation == poseGeneration_) return poseEntry_->bones;
    // The entry has taken another pose since (or none was made): work this
    // one out again for this armature alone; the same operations give the
    // same bits.
    auto* self = const_cast<Armature*>(this);
    if (!ownPoseValid_) {
        self->ownPose_.resize(bones_.size());
        self->computePose(poseMovement_, poseFrame_, self->ownPose_.data());
        self->ownPoseValid_ = true;
    }
    return ownPose_.data();
}

void Armature::refreshContentSize()
{
    // Cleared before the work, so a getBoneBox() call made from inside setContentSize() returns
    // instead of starting over.
    contentSizeStale_ = false;
    PoseEntry* entry = poseEntry_;
    const bool shared = entry && entry->generation == poseGeneration_;
    if (shared && entry->boxKnown) {
        boneBox_ = entry->box;
    } else {
        const PosedBone* posed = pose();
        bool any = false;
        Rect box;
        for (int idx : data_->boneOrder) {
            const Bone& b = bones_[static_cast<size_t>(idx)];
            if (!b.shown) continue;
            Size cs = b.sprite->getContentSize();
            // The sprite's rectangle is centred on the bone: a size of 40 by 20 spans -20 to 20
            // and -10 to 10 before the matrix is applied.
            Rect r =
                boxOf(posed[idx].displayMatrix, Rect(-cs.width / 2, -cs.height / 2, cs.width, cs.height));
            // The first box is taken as it is. Uniting it with an empty Rect at the origin would
            // stretch a box from 100 to 140 to one from 0 to 140.
            box = any ? unite(box, r) : r;
            any = true;
        }
        boneBox_ = any ? box : Rect();
        // Stored only while the entry still holds this pose, or the box would be filed under
        // another one.
        if (shared) {
            entry->box = boneBox_;
            entry->boxKnown = true;
        }
    }
    // Only a new size marks the node's transform for recomputing.
    if (!(contentSize_ == boneBox_.size)) setContentSize(boneBox_.size);
}

const Rect& Armature::getBoneBox() const
{
    if (contentSizeStale_) const_cast<Armature*>(this)->refreshContentSize();
    return boneBox_;
}

void Armature::update(float dt)
{
    animation_.advance(dt);
    // Runs even if advance() returned early, so a Start queued by play() still arrives while the
    // animation is paused.
    animation_.deliverEvents();
}

void Armature::onEnter()
{
    Node::onEnter();
    scheduleUpdate();  // again after a removal with cleanup
}

void Armature::cleanup()
{
    // deliverEvents() compares this count, so a callback that leads to a cleanup stops the rest of
    // that batch.
    ++cleanups_;
    Node::cleanup();
}

void Armature::visit(RenderContext& ctx, const Transform& parentWorld)
{
    if (!isVisible()) return;
    Transform world = parentWorld * nodeToParentTransform();
    const PosedBone* posed = pose();
    // Bones come first, in z order, and the remaining children are drawn over them, placed
    // relative to the armature and not to a bone.
    for (int idx : drawOrder_) {
        const Bone& b = bones_[static_cast<size_t>(idx)];
        if (b.shown) b.sprite->visit(ctx, world * posed[idx].displayMatrix);
    }
    sortChildren();
    for (const auto& child : children_)
        if (!isBoneSprite(child.get())) child->visit(ctx, world);
}

// ---------------------------------------------------------------------------

Ref<BatchNode> BatchNode::create()
{
    return makeInit<BatchNode>();
}

}  // namespace kf
