#pragma once
// The battle's lessons on a real battle scene (the battle dialogs' fixture:
// the shipped configuration, the generated asset set, a fresh save), with
// what a player needs to follow them: where the hand and the ring are, and
// a follower that touches where the hand points.
#include <algorithm>
#include <vector>

#include "engine/render/Label.h"
#include "game/qte/QTELayer.h"
#include "game/tutorial/HelpKit.h"
#include "game/tutorial/HelpLayer.h"
#include "tests/game/dialogs/BattleDialogFixture.h"

class LessonTest : public BattleDialogTest {
protected:
    // The battle scene of `stage`; the spawn schedule runs only when asked.
    void startLesson(int stage, bool spawns = false)
    {
        startBattle(stage);
        help = childOf<HelpLayer>(getRunningScene());
        ASSERT_NE(help, nullptr);
        if (spawns) game->schedule(&GameMain::updateEnemy, 0.5f);
    }

    static kf::Vec2 screenPos(const kf::Node* n)
    {
        return n->getParent()->convertToWorldSpace(n->getPosition());
    }
    static bool shown(const kf::Node* n)
    {
        for (const kf::Node* p = n; p; p = p->getParent())
            if (!p->isVisible()) return false;
        return n != nullptr;
    }

    // A lesson step is up over the paused battle.
    bool lessonUp() const { return help->showing() && !game->isRunning(); }
    // ... and takes touches.
    bool lessonWaits() const { return lessonUp() && help->clickEnabled; }
    bool waitForLesson(double maxSeconds)
    {
        return stepUntil([&] { return lessonWaits(); }, maxSeconds);
    }
    // Steps frames until `done`, noting each step that comes up.
    bool stepNoting(const std::function<bool()>& done, double maxSeconds)
    {
        return stepUntil(
            [&] {
                noteStep();
                return done();
            },
            maxSeconds);
    }
    void noteStep()
    {
        const bool up = lessonUp();
        if (up && (!wasUp_ || help->helpStep != lastStep_)) stepsShown.push_back(help->helpStep);
        wasUp_ = up;
        lastStep_ = help->helpStep;
    }

    std::string speech() const
    {
        kf::Node* panel = help->guide();
        auto* label = panel ? dynamic_cast<kf::Label*>(panel->getChildByTag(HelpKit::kSpeechTag)) : nullptr;
        return label && shown(label) ? label->getString() : "";
    }
    std::string hint() const
    {
        auto* label = dynamic_cast<kf::Label*>(help->maskLayer->getChildByTag(HelpLayer::kHintTag));
        return label && shown(label) ? label->getString() : "";
    }

    // Follows the hand as a new player would: watches it for a moment, then
    // drags from the ring to where the hand goes when it moves, or taps the
    // ring, the hand or the hero light, or the field when the lesson only
    // speaks. Returns where the touch began.
    kf::Vec2 followHand(int finger = 0)
    {
        kf::Node* hand = help->hand();
        const bool handShown = shown(hand);
        const kf::Vec2 first = handShown ? screenPos(hand) : kf::Vec2();
        kf::Vec2 far = first;
        for (int i = 0; i < 100; ++i) {
            step();
            if (handShown && screenPos(hand).distance(first) > far.distance(first)) far = screenPos(hand);
        }
        kf::Node* ring = help->ring();
        kf::Node* light = help->maskLayer->getChildByTag(HelpLayer::kHeroLightTag);
        const kf::Vec2 start = shown(ring)    ? screenPos(ring)
                               : handShown    ? first
                               : shown(light) ? screenPos(light)
                                              : kf::Vec2(400, 240);
        if (handShown && far.distance(first) > 40)
            drag(start, far, 10, 1, finger);
        else
            tap(start, finger);
        return start;
    }

    // Holds a finger on the monster nearest the castle for half a second.
    void holdFire(int finger = 0)
    {
        const Enemy* front = nullptr;
        for (const Enemy* m : game->monsters)
            if (m && !m->dead && m->armature && m->getPosition().x < 800 &&
                (!front || m->getPosition().x < front->getPosition().x))
                front = m;
        const kf::Vec2 at =
            front ? kf::Vec2(front->getPosition().x, std::clamp(front->getPosition().y, 120.0f, 400.0f))
                  : kf::Vec2(600, 240);
        touchBegin(at, finger);
        for (int i = 0; i < 30; ++i) {
            step();
            noteStep();
        }
        touchEnd(at, finger);
    }

    HelpLayer* help = nullptr;
    std::vector<int> stepsShown;

private:
    bool wasUp_ = false;
    int lastStep_ = 0;
};
