// Development scene `--scene gallery-monsters`: a contact sheet of the
// monsters' armatures. Each page shows three monster kinds, one row each,
// held still at three frames of "walk", three of "attack" and three of
// "die", drawn at the battle's scale (0.75) on the battle's ground colour.
// A tap turns the page; the pages also turn by themselves every 3 s
// (kinds 1-3 from frame 0, 4-6 from frame 180, 7-9 from frame 360), so
// headless screenshots can pick a page by the frame count.
#include <string>
#include <vector>

#include "engine/input/Touch.h"
#include "engine/media/Armature.h"
#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"
#include "game/app/Start.h"

namespace dev {

kf::Ref<kf::Scene> createMonsterSheetScene();

namespace {

constexpr int kKinds = 9;
constexpr int kKindsPerPage = 3;
constexpr float kPageSeconds = 3;
constexpr float kBattleScale = 0.75f;

// The frames shown of each movement (in the movement's own frames), each in
// a cell of its own width; a falling monster needs a wide cell and lands to
// the right of where it stood, so its picture is moved left by `shift`.
struct Shot {
    const char* movement;
    float frame;
    float width;
    float shift;
};
const Shot kShots[] = {
    {"walk", 0, 78, 0},    {"walk", 10, 78, 0},   {"walk", 20, 78, 0},  {"attack", 0, 78, 0},
    {"attack", 22, 78, 0}, {"attack", 36, 78, 0}, {"die", 10, 146, 10}, {"die", 22, 146, 16},
};

// Layout of a page: a title line, then one row per kind.
constexpr float kLeft = 40;  // the kind's number sits left of the cells
constexpr float kTitleH = 26;
constexpr float kRowH = (480 - kTitleH) / kKindsPerPage;
constexpr float kFeetAbove = 18;  // the feet's line above the row's bottom

class MonsterSheet : public kf::Layer {
public:
    static kf::Ref<MonsterSheet> create() { return kf::makeInit<MonsterSheet>(); }

    bool init() override
    {
        if (!Layer::init()) return false;
        Start::loadGameData();
        setTouchEnabled(true);
        showPage(0);
        schedule(&MonsterSheet::nextPage, kPageSeconds);
        return true;
    }

    bool onTouchBegan(kf::Touch*) override { return true; }
    void onTouchEnded(kf::Touch*) override
    {
        // The timer starts again, so a page shown by a tap stays 3 s.
        unschedule(&MonsterSheet::nextPage);
        nextPage(0);
        schedule(&MonsterSheet::nextPage, kPageSeconds);
    }

private:
    void nextPage(float) { showPage((page_ + 1) % (kKinds / kKindsPerPage)); }

    void showPage(int page)
    {
        page_ = page;
        removeAllChildren();
        const kf::Size win = kf::Director::getInstance()->getWinSize();
        addChild(kf::LayerColor::create({86, 120, 62, 255}), 0);
        const int first = page * kKindsPerPage + 1;
        auto title = kf::Label::create("monsters " + std::to_string(first) + "-" +
                                           std::to_string(first + kKindsPerPage - 1) +
                                           ": walk 0 10 20 | attack 0 22 36 | die 10 22 (tap: next page)",
                                       "Marker Felt", 16);
        title->setAnchorPoint({0, 1});
        title->setPosition(8, win.height - 4);
        addChild(title, 3);

        for (int row = 0; row < kKindsPerPage; ++row) {
            const int kind = first + row;
            const float bottom = win.height - kTitleH - kRowH * float(row + 1);
            const float feet = bottom + kFeetAbove;
            line({kLeft, feet}, {win.width - kLeft, 1}, {60, 84, 44, 255});
            line({0, bottom}, {win.width, 1}, {30, 40, 26, 255});
            auto number = kf::Label::create(std::to_string(kind), "Marker Felt", 24);
            number->setPosition(kLeft / 2, bottom + kRowH / 2);
            addChild(number, 3);
            float left = kLeft;
            const char* movement = kShots[0].movement;
            for (const Shot& shot : kShots) {
                if (std::string(shot.movement) != movement)
                    line({left, bottom}, {1, kRowH}, {30, 40, 26, 255});
                movement = shot.movement;
                addChild(still(kind, shot, {left + shot.width / 2 - shot.shift, feet}), 2);
                left += shot.width;
            }
        }
    }

    // A thin bar from `at` of `size` (the sheet's grid).
    void line(kf::Vec2 at, kf::Size size, kf::Color4B colour)
    {
        auto bar = kf::LayerColor::create(colour, size.width, size.height);
        bar->setPosition(at);
        addChild(bar, 1);
    }

    // The armature of `kind` held at the shot's frame, the feet of its
    // first walking pose on the line at `feet` (a fall or a jump shows as
    // a move off that line).
    static kf::Ref<kf::Node> still(int kind, const Shot& shot, kf::Vec2 feet)
    {
        const std::string name = "enemy" + std::to_string(kind);
        kf::Ref<kf::Armature> a = kf::Armature::create(name);
        kf::Ref<kf::Armature> standing = kf::Armature::create(name);
        if (!a || !standing) return kf::Node::create();
        standing->getAnimation()->play("walk");
        const float footY = standing->getBoneBox().minY();
        a->setScale(kBattleScale);
        kf::ArmatureAnimation* anim = a->getAnimation();
        anim->play(shot.movement, 0);
        // From frame 0 to the shot's frame in one step (60 frames a second
        // at speed 1), then held there.
        if (shot.frame > 0) a->update(shot.frame / 60.0f);
        anim->pause();
        a->setPosition(feet.x, feet.y - footY * kBattleScale);
        return a;
    }

    int page_ = 0;
};

}  // namespace

kf::Ref<kf::Scene> createMonsterSheetScene()
{
    kf::Ref<kf::Scene> scene = kf::Scene::create();
    kf::Ref<MonsterSheet> sheet = MonsterSheet::create();
    if (!scene || !sheet) return nullptr;
    scene->addChild(sheet);
    return scene;
}

}  // namespace dev
