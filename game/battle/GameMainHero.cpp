// The hero's quick-time event on the battle's side: the hand-over to the QTE
// layer, the effects of a won event (a rain of fire, a storm of ice, a night
// of moon strikes), the won and failed banners and the tutorial's turn once
// an event is over. Heroes 3 and 4 strike through the battle's touches
// instead (earthquake and blade, GameMain.cpp).
#include <algorithm>
#include <cstdlib>

#include "engine/actions/Actions.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/SpriteFrame.h"
#include "game/battle/BattleFx.h"
#include "game/battle/GameMain.h"
#include "game/qte/QTELayer.h"
#include "game/state/Data.h"
#include "game/tutorial/HelpLayer.h"

using namespace kf;

namespace {

// Where the drops of the fire and ice rain fall, in turn.
const Vec2 kRainBase[10] = {{300, 200}, {450, 300}, {220, 100}, {700, 150}, {540, 240},
                            {250, 400}, {600, 350}, {700, 450}, {450, 700}, {450, 150}};
// The ten base points are used in turn, so 64 drops give the first four points seven drops and the
// other six points six.
constexpr int kRainDrops = 64;

// Entry 4 of the equipped list is the hero. A shorter list gives -1, which matches no case in
// QTEBackMain, so only the banner appears.
int equippedHero()
{
    const std::vector<int>& equipped = Data::getInstance()->equipped;
    return equipped.size() > 4 ? equipped[4] : -1;
}

bool struckAlready(const std::vector<WeakRef<Enemy>>& hit, const Enemy* m)
{
    return std::any_of(hit.begin(), hit.end(), [m](const WeakRef<Enemy>& w) { return w.get() == m; });
}

}  // namespace

// Hands the battle over to the QTE layer. The touches are dropped first, so a finger that was down
// when the event began leaves no half-finished aim or shot behind when the battle resumes.
void GameMain::jumpToQTE()
{
    touching = false;
    touches.clear();
    // Without a QTE layer nobody would play the event or resume the battle.
    if (!qteLayer) {
        qteRunning = false;
        return;
    }
    // onExit stops this layer, so it is called only while the layer still runs; a battle that is
    // already stopped is not left a second time.
    if (isRunning()) onExit();
    qteLayer->setVisible(true);
    qteLayer->doWarning(qteButton ? qteButton->getPosition() : Vec2());
}

// Starts the won event's effect. Heroes 0 and 1 end through qteOver, hero 2 through qteOver2, and
// both paths meet in removeQte, which clears qteRunning.
void GameMain::QTEBackMain()
{
    // qteAttack passes over monsters in this list, so without the clearing the survivors of one
    // event would take no damage from the next.
    qteHitList.clear();
    switch (equippedHero()) {
        case 0:
            rainEffect(true);
            break;
        case 1:
            showIceScreenFrame();
            rainEffect(false);
            break;
        case 2: {
            moonStrikes = 0;
            auto mask = Scale9Sprite::create("mask.png");
            mask->setPreferredSize(winSize);
            mask->setPosition(winSize.width / 2, winSize.height / 2);
            mask->setOpacity(180);
            // The night ends after ten strikes or ten seconds, whichever comes first. At one
            // strike per half second ten strikes take about 5 s, but ticks without a target do not
            // count, so this timer ends a night with too few monsters.
            mask->runAction(Sequence::create(DelayTime::create(10),
                                             CallFuncN::create(Callback<Node*>(this, &GameMain::qteOver2))));
            moonMask = mask.get();
            addChild(mask, 110);
            auto moon = Sprite::create("moon.png");
            moon->setPosition(winSize.width / 2, winSize.height / 2);
            moon->setOpacity(0);
            moon->runAction(
                Sequence::create(FadeIn::create(1.0f), FadeOut::create(1.0f), RemoveSelf::create()));
            addChild(moon, 1);
            schedule(&GameMain::qteAttack2, 0.5f);
            break;
        }
        default:
            break;
    }
    showBanner(qteWonBanner, "qteMakeOut.png", qteFailedBanner);
}

// Shows the rain and starts its damage. The two are independent: the drops are only pictures,
// while qteAttack hits monsters anywhere on screen, wherever a drop happens to fall.
void GameMain::rainEffect(bool fire)
{
    const char* texture = fire ? "huo.png" : "bing.png";
    const char* pattern = fire ? "huo%d.png" : "bing%d.png";
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(fire ? "huo.plist" : "bing.plist", texture);
    auto batch = SpriteBatchNode::create(texture, 29);
    if (!fire) iceBatch = batch.get();
    float longest = 0;
    for (int i = 0; i < kRainDrops; ++i) {
        Ref<Sprite> drop = battlefx::frameSprite(pattern, 1);
        const Vec2 base = kRainBase[i % 10];
        // The scatter is 0 to 20 to the right and up to 50 up or down: base (300, 200) gives x
        // from 300 to 320 and y from 150 to 250.
        const float dx = float(20 * drand48());
        const float dy = float(100 * (drand48() - 0.5));
        drop->setPosition(base.x + dx, base.y + dy);
        drop->setVisible(false);
        const float delay = float(3 * drand48());
        longest = std::max(longest, delay);
        drop->runAction(Sequence::create(DelayTime::create(delay), Show::create(),
                                         battlefx::frames(pattern, 1, fire ? 9 : 7, 0.1f), Hide::create()));
        batch->addChild(drop, 0, fire ? -1 : 10 + i);
    }
    // The end is timed from the drop that starts last. If the longest delay is 2.9 s, fire ends
    // after 3.7 s and ice after 3.5 s; qteOver then stops the ticks and removes the batch with its
    // drops.
    batch->runAction(Sequence::create(DelayTime::create(longest + (fire ? 0.8f : 0.6f)),
                                      CallFuncN::create(Callback<Node*>(this, &GameMain::qteOver))));
    addChild(batch);
    schedule(&GameMain::qteAttack, 0.5f);
}

// Both banners sit at the same place, so the other one is silenced before this one starts. A
// banner is created on first use and reused while its weak reference still yields a sprite.
void GameMain::showBanner(WeakRef<Sprite>& banner, const char* picture, WeakRef<Sprite>& other)
{
    if (Sprite* o = other.get()) {
        o->stopAllActions();
        o->setOpacity(0);
    }
    Sprite* shown = banner.get();
    if (!shown) {
        auto created = Sprite::create(picture);
        created->setPosition(winSize.width / 2, winSize.height / 2);
        addChild(created, 1000);
        banner = created.get();
        shown = created;
    } else {
        shown->stopAllActions();
    }
    // It fades in from nothing: the fade takes its first step in the next
    // frame, and a banner at full opacity until then flashes up for a frame
    // (or stays up under a dialog that paused the battle).
    shown->setOpacity(0);
    shown->runAction(Sequence::create(FadeIn::create(0.8f), DelayTime::create(0.8f), FadeOut::create(0.8f)));
}

void GameMain::QTEFailedBack()
{
    qteRunning = false;
    showBanner(qteFailedBanner, "qtefailedmakeout.png", qteWonBanner);
    qteOverHelp();
}

// One damage tick of the rain, at most one hit per monster and event. A monster still beyond the
// right edge is not recorded, so a later tick can strike it once it has walked in.
void GameMain::qteAttack(float)
{
    const float damage = heroDamage();
    // The loop runs over a snapshot, so a change to the monster list during UnderAttack cannot
    // upset it.
    for (const Ref<Enemy>& m : monsters.snapshot()) {
        if (m->dead || !m->armature || m->getPosition().x > winSize.width ||
            struckAlready(qteHitList, m.get()))
            continue;
        qteHitList.emplace_back(m.get());
        m->UnderAttack(damage, 7);
    }
}

void GameMain::qteOver(Node* effect)
{
    unschedule(&GameMain::qteAttack);
    // A last tick by hand catches monsters that came into view since the last scheduled one, up to
    // half a second ago.
    qteAttack(0);
    removeQte(effect);
}

// One moon strike on a random monster in view. No hit list is kept here, so the same monster can
// be struck several times in one night.
void GameMain::qteAttack2(float)
{
    std::vector<Ref<Enemy>> onScreen;
    for (const Ref<Enemy>& m : monsters.snapshot())
        if (!m->dead && m->armature && m->getPosition().x <= winSize.width) onScreen.push_back(m);
    if (onScreen.empty()) return;
    moonStrikes += 1;
    onScreen[size_t(lrand48()) % onScreen.size()]->UnderAttack(heroDamage(), 7);
    if (moonStrikes == 10) qteOver2(moonMask.get());
}

void GameMain::qteOver2(Node* effect)
{
    unschedule(&GameMain::qteAttack2);
    removeQte(effect);
}

// The common end of the won events. qteRunning is cleared before the tutorial is told, so its
// callback already finds the event over.
void GameMain::removeQte(Node* effect)
{
    if (effect) effect->removeFromParent();
    qteRunning = false;
    qteOverHelp();
}

void GameMain::showIceScreenFrame()
{
    SpriteBatchNode* frame = iceFrame.get();
    if (!frame) {
        auto batch = SpriteBatchNode::create("iceScreenFrame.png", 29);
        iceFrame = batch.get();
        frame = batch;
        addChild(batch, 1000);
        int tag = 10;
        const auto piece = [&](float x, float y, float rotation) {
            auto s = Sprite::create("iceScreenFrame.png");
            s->setScale(0.5f);
            s->setPosition(x, y);
            s->setRotation(rotation);
            frame->addChild(s, 0, tag++);
        };
        const auto alongX = [&](float y, float rotation) {
            // Seventeen pieces from x = 30 to 830 and one more at 860 make a row; the columns
            // below take ten pieces each, from y = 30 to 480.
            for (float x = 30; x <= 830; x += 50) piece(x, y, rotation);
            piece(860, y, rotation);
        };
        alongX(20, 0);
        alongX(460, 180);
        for (float y = 30; y <= 480; y += 50) piece(20, y, 90);
        for (float y = 30; y <= 480; y += 50) piece(780, y, -90);
    } else {
        frame->setVisible(true);
    }
    // The frame is reused, and its pieces ended the previous showing at opacity 0. Without the
    // reset to 255 a second ice event would show no frame.
    for (const Ref<Node>& s : frame->getChildren()) {
        s->stopAllActions();
        s->setOpacity(255);
        s->runAction(Sequence::create(DelayTime::create(1.5f), FadeOut::create(1.2f)));
    }
}

void GameMain::qteOverHelp()
{
    if (!helpLayer) return;
    // The step moves from 0 to 1 here, so in stage 1 only the first finished event, won or failed,
    // reaches the tutorial. Stages 2 and 3 report each one.
    if (stage == 1 && helpLayer->qteHelpStep == 0) {
        helpLayer->qteHelpStep = 1;
        helpLayer->qteOverCall();
    } else if (stage == 2 || stage == 3) {
        helpLayer->qte3OverCall();
    }
}
