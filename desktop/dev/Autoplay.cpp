#include "desktop/dev/Autoplay.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "desktop/dev/DevScenes.h"
#include "engine/input/Touch.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Director.h"
#include "engine/ui/Menu.h"
#include "game/battle/GameMain.h"
#include "game/dialogs/DialogLayer.h"
#include "game/qte/QTELayer.h"
#include "game/tutorial/HelpLayer.h"

namespace dev {

namespace {

// Gestures on the field begin above the button row and below the top bar, so
// the finger lands on the field and not on a button.
constexpr float kFieldBottom = 110, kFieldTop = 420;
// Monsters this close together count as one group.
constexpr float kGroupRadius = 100;
// Frames a lesson step is looked at before the bot acts: long enough to see
// a moving hand go there and back (0.8 s each way).
constexpr int kLessonLook = 110;
// A hand that moves this far is showing a drag.
constexpr float kDragShown = 40;
// Tenths of a second of battle before the bot reaches for the automatic-fire
// switch.
constexpr float kLookFirst = 20;
// Frames the spells are left alone after one could not be aimed.
constexpr int kSpellRest = 120;

kf::Vec2 worldOf(const kf::Node* node)
{
    const kf::Node* parent = node ? node->getParent() : nullptr;
    return parent ? parent->convertToWorldSpace(node->getPosition()) : kf::Vec2();
}

kf::Vec2 onField(kf::Vec2 p)
{
    return kf::Vec2(std::clamp(p.x, 10.0f, 790.0f), std::clamp(p.y, kFieldBottom, kFieldTop));
}

std::string pictureOf(const kf::Node* node)
{
    auto* sprite = dynamic_cast<const kf::Sprite*>(node);
    return sprite && sprite->getTexture() ? sprite->getTexture()->getName() : std::string();
}

bool shown(const kf::Node* node)
{
    for (const kf::Node* n = node; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return node != nullptr;
}

// The live monster on screen nearest the castle, or null.
const Enemy* frontMonster(const GameMain* game)
{
    const Enemy* front = nullptr;
    for (const Enemy* m : game->monsters)
        if (m && !m->dead && m->armature && m->getPosition().x > 0 &&
            m->getPosition().x <= game->winSize.width &&
            (!front || m->getPosition().x < front->getPosition().x))
            front = m;
    return front;
}

// The path through the pattern's lines, from one end to the other (dot
// numbers); empty when the lines make no simple path.
std::vector<int> pathOf(const std::vector<int>& codes)
{
    std::map<int, std::vector<int>> next;
    for (int code : codes) {
        next[code / 10].push_back(code % 10);
        next[code % 10].push_back(code / 10);
    }
    int start = 0;
    for (const auto& [dot, neighbours] : next)
        if (neighbours.size() == 1) start = dot;
    if (start == 0) return {};
    std::vector<int> path = {start};
    for (int prev = 0, cur = start;;) {
        int step = 0;
        for (int n : next[cur])
            if (n != prev) step = n;
        if (step == 0) break;
        prev = cur;
        cur = step;
        path.push_back(cur);
        if (path.size() > codes.size() + 1) return {};
    }
    return path.size() == codes.size() + 1 ? path : std::vector<int>{};
}

}  // namespace

kf::Ref<Autoplay> Autoplay::create()
{
    return kf::makeInit<Autoplay>();
}

Autoplay* Autoplay::attach(kf::Scene* scene)
{
    GameMain* game = scene ? childOf<GameMain>(scene) : nullptr;
    if (!game) return nullptr;
    kf::Ref<Autoplay> bot = create();
    bot->battle = game;
    bot->qte = childOf<QTELayer>(scene);
    bot->dialogs = childOf<DialogLayer>(scene);
    bot->lesson = childOf<HelpLayer>(scene);
    scene->addChild(bot);
    return bot.get();
}

void Autoplay::onEnter()
{
    Node::onEnter();
    scheduleUpdate();
}

void Autoplay::onExit()
{
    if (fingerDown_) {
        kf::Director::getInstance()->getTouchDispatcher()->touchCancelled(kFinger, fingerAt_);
        fingerDown_ = false;
    }
    gesture_.clear();
    Node::onExit();
}

Autoplay::Group Autoplay::densestGroup(const GameMain* game, float radius)
{
    std::vector<kf::Vec2> points;
    for (const Enemy* m : game->monsters)
        if (m && !m->dead && m->armature && m->getPosition().x > 0 &&
            m->getPosition().x <= game->winSize.width)
            points.push_back(m->getPosition());
    Group best;
    for (kf::Vec2 p : points) {
        kf::Vec2 sum;
        int count = 0;
        for (kf::Vec2 q : points)
            if (p.distance(q) <= radius) {
                sum = sum + q;
                ++count;
            }
        if (count > best.count) best = Group{sum * (1.0f / float(count)), count};
    }
    return best;
}

void Autoplay::update(float)
{
    if (!battle.get()) return;
    if (qte.get()) watchEvent();
    GameMain* game = battle.get();
    if (spellRest_ > 0) --spellRest_;
    if (spellDrag_ && fingerDown_ && !game->magicFormation) {
        // The spell did not come up for aiming: lift the finger.
        gesture_.clear();
        wait_ = 0;
        touch(Phase::End, fingerAt_);
        spellRest_ = kSpellRest;
    }
    if (!fingerDown_ && gesture_.empty()) spellDrag_ = false;
    if (playGesture()) return;
    if (followLesson()) {
        playGesture();
        return;
    }
    if (!playEvent()) playBattle();
    playGesture();
}

// ---- The finger ----------------------------------------------------------------

void Autoplay::touch(Phase phase, kf::Vec2 at)
{
    switch (phase) {
        case Phase::Begin:
            if (fingerDown_) touchBetweenFrames(kf::TouchPhase::Ended, kFinger, fingerAt_);
            touchBetweenFrames(kf::TouchPhase::Began, kFinger, at);
            fingerDown_ = true;
            break;
        case Phase::Move:
            if (fingerDown_) touchBetweenFrames(kf::TouchPhase::Moved, kFinger, at);
            break;
        case Phase::End:
            if (fingerDown_) touchBetweenFrames(kf::TouchPhase::Ended, kFinger, at);
            fingerDown_ = false;
            break;
    }
    fingerAt_ = at;
}

void Autoplay::tap(kf::Vec2 at, int waitFrames)
{
    gesture_.push_back({Phase::Begin, at, 0});
    gesture_.push_back({Phase::End, at, waitFrames});
}

void Autoplay::stroke(const std::vector<kf::Vec2>& points, int movesPerLeg)
{
    if (points.empty()) return;
    gesture_.push_back({Phase::Begin, points.front(), 1});
    for (size_t i = 1; i < points.size(); ++i)
        for (int k = 1; k <= movesPerLeg; ++k)
            gesture_.push_back({Phase::Move,
                                points[i - 1] + (points[i] - points[i - 1]) * (float(k) / float(movesPerLeg)),
                                1});
    gesture_.push_back({Phase::End, points.back(), 2});
}

bool Autoplay::playGesture()
{
    if (wait_ > 0) {
        --wait_;
        return true;
    }
    if (gesture_.empty()) return false;
    while (!gesture_.empty() && wait_ == 0) {
        const Step s = gesture_.front();
        gesture_.pop_front();
        touch(s.phase, s.at);
        wait_ = s.waitFrames;
    }
    return true;
}

// ---- The hero's event ----------------------------------------------------------------

void Autoplay::watchEvent()
{
    QTELayer* q = qte.get();
    // The circles' numbers while they are shown.
    if (!q->circleNode || !q->circleNode->isVisible()) {
        std::fill(std::begin(circleSeen_), std::end(circleSeen_), -1);
        circleTurn_ = false;
    } else if (!q->circlePhase) {
        for (size_t i = 0; i < q->circles.size(); ++i) {
            const std::string picture = pictureOf(q->circles[i]);
            if (picture.rfind("mfz_dot_", 0) != 0) continue;
            const int number = std::atoi(picture.c_str() + 8);
            if (number >= 1 && number <= 4) circleSeen_[number - 1] = int(i);
        }
    } else if (!circleTurn_) {
        circleTurn_ = true;
        circlesTapped_ = 0;
    }

    // The pattern's lines while they are shown, before the player's turn.
    if (!q->ninePhase) {
        pattern_.clear();
        patternTraced_ = false;
    } else if (!q->acceptTouch && q->lineNode) {
        std::vector<int> codes;
        for (const auto& l : q->lineNode->getChildren())
            if (l->getTag() > 0 && l->isVisible()) codes.push_back(l->getTag());
        if (!codes.empty()) pattern_ = pathOf(codes);
    }
}

bool Autoplay::playEvent()
{
    QTELayer* q = qte.get();
    GameMain* game = battle.get();
    if (!q) return false;

    if (q->balanceOn) {
        // The needle drifts one way until a button is released; release
        // the other side's button before it leans too far.
        kf::Sprite* hand = q->needle();
        if (!hand) return true;
        const float angle = hand->getRotation();
        const float change = angle - lastNeedle_;
        lastNeedle_ = angle;
        kf::Node* left = q->balanceNode->getChildByTag(10);
        kf::Node* right = q->balanceNode->getChildByTag(11);
        if (angle > 6 && change > 0.05f && left)
            tap(worldOf(left), 3);
        else if (angle < -6 && change < -0.05f && right)
            tap(worldOf(right), 3);
        return true;
    }
    if (q->circlePhase && q->acceptTouch) {
        if (circlesTapped_ < 4 && circleSeen_[circlesTapped_] >= 0) {
            tap(worldOf(q->circles[size_t(circleSeen_[circlesTapped_])]), 8);
            ++circlesTapped_;
        }
        return true;
    }
    if (q->ninePhase) {
        if (q->acceptTouch && !patternTraced_ && !pattern_.empty()) {
            std::vector<kf::Vec2> points;
            for (int n : pattern_)
                if (kf::Sprite* d = q->dot(n + 9)) points.push_back(worldOf(d));
            stroke(points, 4);
            patternTraced_ = true;
        }
        return true;
    }
    if (game->bladeMode) {
        // A swipe through the monster nearest the castle.
        const Enemy* target = frontMonster(game);
        if (!target) return true;
        const kf::Vec2 at = target->getPosition();
        // A quick stroke, as a finger slashes: 30 points a frame.
        const kf::Vec2 from = onField(kf::Vec2(at.x - 120, at.y));
        const kf::Vec2 to(std::min(at.x + 120, 795.0f), at.y);
        stroke({from, to}, 8);
        return true;
    }
    if (game->earthquakeArmed) {
        if (quakeWait_ > 0) {
            --quakeWait_;
            return true;
        }
        const Group group = densestGroup(game, kGroupRadius);
        if (group.count > 0) {
            tap(onField(group.centre), 2);
            quakeWait_ = 10;
        }
        return true;
    }
    return false;
}

// ---- The lessons ----------------------------------------------------------------

bool Autoplay::followLesson()
{
    HelpLayer* help = lesson.get();
    GameMain* game = battle.get();
    if (!help || !help->showing() || game->isRunning()) {
        lessonFrames_ = 0;
        return false;
    }
    kf::Node* hand = help->hand();
    kf::Node* ring = help->ring();
    const bool handShown = hand && shown(hand);
    if (lessonFrames_ == 0 && handShown) handFirst_ = handFar_ = worldOf(hand);
    if (handShown && worldOf(hand).distance(handFirst_) > handFar_.distance(handFirst_))
        handFar_ = worldOf(hand);
    if (++lessonFrames_ < kLessonLook) return true;
    lessonFrames_ = 0;

    const bool ringShown = ring && shown(ring);
    const kf::Vec2 start = ringShown ? worldOf(ring) : handFirst_;
    if (handShown && handFar_.distance(handFirst_) > kDragShown) {
        // The hand shows a drag: from the ring to where the hand goes.
        stroke({start, handFar_}, 12);
        gesture_.back().waitFrames = 20;
        return true;
    }
    kf::Node* light = help->maskLayer->getChildByTag(HelpLayer::kHeroLightTag);
    if (ringShown)
        tap(worldOf(ring), 20);
    else if (handShown)
        tap(worldOf(hand), 20);
    else if (light && shown(light))
        tap(worldOf(light), 20);
    else
        tap(kf::Vec2(400, 240), 20);
    return true;
}

// ---- The battle ----------------------------------------------------------------

void Autoplay::playBattle()
{
    GameMain* game = battle.get();
    if (!game->isRunning() || !game->touches.empty()) return;

    // The switch; in the lesson stages once the player has watched the
    // battle for a moment (stage 4's lesson shows the switch at 1 s).
    const bool looked = game->stage > 4 || game->tenthSecondTicks >= kLookFirst;
    if (game->stage != 1 && !game->autoFire && !autoFireAsked_ && looked && game->autoFireButton &&
        shown(game->autoFireButton) && game->autoFireButton->isEnabled() && game->hudMenu &&
        game->hudMenu->isEnabled()) {
        autoFireAsked_ = true;
        tap(worldOf(game->autoFireButton), 4);
        return;
    }

    // The hero button once its light says the gauge is full.
    kf::Node* light = game->qteButton ? game->qteButton->getChildByTag(4) : nullptr;
    if (light && light->isVisible() && !game->qteRunning && game->qteButton->isEnabled() && game->hudMenu &&
        game->hudMenu->isEnabled()) {
        tap(worldOf(game->qteButton), 10);
        return;
    }

    if (game->chestMenu)
        for (const auto& c : game->chestMenu->getChildren())
            if (auto* chest = dynamic_cast<kf::MenuItem*>(c.get()); chest && chest->isEnabled()) {
                tap(worldOf(chest), 4);
                return;
            }

    const Group group = densestGroup(game, kGroupRadius);
    if (group.count == 0 || (group.count < 2 && group.centre.x > 450) || spellRest_ > 0) {
        holdFire();
        return;
    }
    for (int slot = 0; slot < 3; ++slot) {
        kf::Sprite* button = game->spellButton(slot);
        kf::Node* glow = button ? button->getChildByTag(3) : nullptr;
        if (!glow || !glow->isVisible()) continue;
        const kf::Vec2 target(std::clamp(group.centre.x, 20.0f, 780.0f),
                              std::clamp(group.centre.y, 20.0f, 460.0f));
        stroke({worldOf(button), target}, 8);
        gesture_.back().waitFrames = 20;
        spellDrag_ = true;
        return;
    }
    holdFire();
}

void Autoplay::holdFire()
{
    GameMain* game = battle.get();
    if (game->autoFire) return;
    const Enemy* front = frontMonster(game);
    if (!front) return;
    // Half a second on it, the finger following the monster's walk a little.
    const kf::Vec2 at = onField(front->getPosition());
    gesture_.push_back({Phase::Begin, at, 10});
    gesture_.push_back({Phase::Move, onField(at + kf::Vec2(-4, 0)), 10});
    gesture_.push_back({Phase::Move, onField(at + kf::Vec2(-8, 0)), 10});
    gesture_.push_back({Phase::End, onField(at + kf::Vec2(-8, 0)), 1});
}

}  // namespace dev
