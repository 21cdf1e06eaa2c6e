// The three mini-games of the QTE layer, played while the battle is paused:
// the magic circles (tap four circles in the order shown), the nine-dot
// pattern (redraw a shown path in one stroke) and the balance needle (keep it
// within 45 degrees of upright for 5 s with two side buttons).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "engine/actions/Actions.h"
#include "game/battle/GameMain.h"
#include "game/qte/QTELayer.h"
#include "game/state/Data.h"
#include "game/tutorial/HelpLayer.h"

using namespace kf;

namespace {

const Color3B kHintColour(221, 218, 125);
// Tags on circleNode: the frame, the rings, their lit copies and the glow.
constexpr int kFrameTag = 12;
// The third pair breaks the plus-ten pattern (16 and 25), so a lit copy's tag cannot be computed
// from its ring's. buildCircles and lightRings pair the tags in small tables instead.
constexpr int kRingA = 13, kRingB = 14, kRingC = 16;
constexpr int kLitA = 23, kLitB = 24, kLitC = 25;
constexpr int kGlowTag = 100;
// On the frame: circle i is 11 + i, its marker 22 + i.
constexpr int kCircleTag = 11, kMarkerTag = 22;
// Action tags: the failed game's shake of circleNode, the needle's wobble.
constexpr int kShakeTag = 77;
// The wobble repeats forever, so it ends only when it is stopped. The tag lets that happen without
// touching other actions of the needle.
constexpr int kWobbleTag = 78;
// Tags on balanceNode.
constexpr int kLeftButton = 10, kRightButton = 11, kDialTag = 12, kNeedleTag = 13;

// Positions of the circles in the frame's own space.
const Vec2 kCirclePos[4] = {{80, 70}, {325, 80}, {80, 320}, {325, 320}};

// Where dot n (1..9) sits on the board.
Vec2 dotPosition(int n)
{
    // Dots are numbered along a row first, then to the next row with a larger y. Dot 6 gives row 5
    // / 3 + 1 = 2 and column 5 % 3 + 1 = 3, so it sits at (400, 300).
    const int row = (n - 1) / 3 + 1, column = (n - 1) % 3 + 1;
    return Vec2(100 + 100 * float(column), 100 + 100 * float(row));
}

Ref<Sprite> pictureAt(const char* file, Vec2 at)
{
    auto s = Sprite::create(file);
    s->setPosition(at);
    return s;
}

Ref<Label> hintText(float size, Vec2 at)
{
    // Slot 4 of the equipped list is the hero. A list too short to have that slot passes -1, for
    // which heroHint gives an empty text, so the label is still created.
    const std::vector<int>& equipped = Data::getInstance()->equipped;
    auto label =
        Label::create(QTELayer::heroHint(equipped.size() > 4 ? equipped[4] : -1), "Marker Felt", size);
    label->setColor(kHintColour);
    label->setPosition(at);
    return label;
}

Ref<Action> turnForever(float degrees)
{
    // One step takes 0.1 s, so the speed is ten times the argument: 15 turns a ring by 150 degrees
    // a second, and a negative value turns it the other way.
    return RepeatForever::create(RotateBy::create(0.1f, degrees));
}

std::string circlePicture(int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "mfz_dot_%d.png", number);
    return name;
}

}  // namespace

// ---- Set-up --------------------------------------------------------------------

void QTELayer::buildBoard()
{
    auto node = Node::create();
    node->setPosition(100, -50);
    board = node;
    addChild(node);
    board->addChild(hintText(16, Vec2(300, 100)));
    for (int n = 1; n <= 9; ++n) {
        auto d = pictureAt("nineDis.png", dotPosition(n));
        d->setScale(0.4f);
        // Tag n + 9 puts the nine dots at 10..18. The stroke methods work with these tags while
        // targetDots holds the numbers 1..9, so a conversion by 9 is needed wherever the two meet.
        board->addChild(d, 0, n + 9);
    }
    auto lines = Node::create();
    lineNode = lines;
    board->addChild(lines, -1);
    // Each of the 36 dot pairs gets its line here, hidden and tagged with its line code. A game
    // then only switches lines on and off, and the player may join two dots that are not
    // neighbours. lineNode has no offset on the board, so dotPosition holds in both.
    for (int a = 1; a <= 9; ++a)
        for (int b = a + 1; b <= 9; ++b) {
            const Vec2 pa = dotPosition(a), pb = dotPosition(b);
            const float dx = pb.x - pa.x, dy = pb.y - pa.y;
            // Clockwise degrees, folded into (-90, 90]: a line looks the same
            // either way round.
            float rotation = -std::atan2(dy, dx) * 180 / std::numbers::pi_v<float>;
            // Going from dot 3 at (400, 200) to dot 5 at (300, 300) gives dx -100 and dy 100, so
            // atan2 yields 135 degrees and the rotation starts as -135. Adding 180 makes it 45,
            // the same slant on screen.
            if (rotation <= -90) rotation += 180;
            if (rotation > 90) rotation -= 180;
            const float adx = std::fabs(dx), ady = std::fabs(dy);
            // The short diagonals are stretched like the straight neighbours.
            float length = std::hypot(dx, dy);
            if (adx == 100 && ady == 100) length = 100;
            // This and the next constant are the true distances, rounded: 200 times the root of 2,
            // and the root of 100 squared plus 200 squared. Of the three cases only the 100 by 100
            // one changes the drawn length, from about 141.4 to 100.
            if (adx == 200 && ady == 200) length = 282.84f;
            if ((adx == 100 && ady == 200) || (adx == 200 && ady == 100)) length = 223.6f;
            auto l = pictureAt("nineLine.png", (pa + pb) * 0.5f);
            l->setRotation(rotation);
            l->setScaleX(length);
            l->setVisible(false);
            lineNode->addChild(l, 0, lineCode(a, b));
        }
}

void QTELayer::buildCircles()
{
    auto node = Node::create();
    node->setPosition(winSize.width / 2, winSize.height / 2);
    node->setVisible(false);
    circleNode = node;
    addChild(node);

    // The frame carries the circles and markers as children, so startCircles can spin them
    // together by turning one node while the rings behind keep their own turn. Its z order of 20
    // puts it above the rings.
    auto frame = Sprite::create("empty.png");
    frame->setPosition(0, 0);
    circleNode->addChild(frame, 20, kFrameTag);
    auto hint = hintText(24, Vec2(0, -200));
    hintLabel = hint;
    circleNode->addChild(hint);
    for (int i = 0; i < 4; ++i) {
        auto circle = pictureAt("mfz_circle_enable.png", kCirclePos[i]);
        frame->addChild(circle, 0, kCircleTag + i);
        // The list stays in the order of kCirclePos for good. The order of tapping is kept apart
        // in circleOrder, as indices into this list, so a shuffle moves no sprite.
        circles.pushBack(circle);
        frame->addChild(pictureAt("mfz7_1.png", kCirclePos[i]), 0, kMarkerTag + i);
    }
    const struct {
        const char *ring, *lit;
        int ringTag, litTag;
        float turn;
    } rings[] = {{"mfz3_1.png", "mfz3_2.png", kRingA, kLitA, 15},
                 {"mfz4_1.png", "mfz4_2.png", kRingB, kLitB, -15},
                 {"mfz6_1.png", "mfz6_2.png", kRingC, kLitC, 2}};
    for (const auto& r : rings) {
        auto ring = pictureAt(r.ring, Vec2(0, 0));
        // The rings turn from set-up on, through all runs. lightRings relies on that: it copies a
        // ring's present angle and gives the lit copy the same speed, so the two stay aligned.
        ring->runAction(turnForever(r.turn));
        circleNode->addChild(ring, 0, r.ringTag);
        auto lit = pictureAt(r.lit, Vec2(0, 0));
        lit->setVisible(false);
        lit->setScale(1.2f);
        circleNode->addChild(lit, 0, r.litTag);
    }
    auto glow = pictureAt("mfz_all.png", Vec2(0, 0));
    glow->setVisible(false);
    glow->setScale(1.2f);
    circleNode->addChild(glow, 0, kGlowTag);
}

void QTELayer::buildBalance()
{
    auto node = Node::create();
    node->setPosition(0, 0);
    node->setVisible(false);
    balanceNode = node;
    addChild(node);
    const Vec2 centre(winSize.width / 2, winSize.height / 2);

    auto left = pictureAt("circleB.png", Vec2(100, 200));
    left->runAction(turnForever(20));
    balanceNode->addChild(left, 0, kLeftButton);
    auto leftHand = pictureAt("clickHand.png", Vec2(100, 200));
    leftHand->setFlipX(true);
    balanceNode->addChild(leftHand);
    auto right = pictureAt("circleB.png", Vec2(700, 200));
    right->runAction(turnForever(20));
    balanceNode->addChild(right, 0, kRightButton);
    balanceNode->addChild(pictureAt("clickHand.png", Vec2(700, 200)));
    balanceNode->addChild(pictureAt("zhongbiao1.png", centre), 0, kDialTag);
    auto hand = pictureAt("zhongbiao2.png", centre);
    // The needle turns about a point a tenth of the way up its picture, not about its middle, so
    // it tips over like a pendulum standing on its foot.
    hand->setAnchorPoint(Vec2(0.5f, 0.1f));
    balanceNode->addChild(hand, 0, kNeedleTag);
    balanceNode->addChild(hintText(24, Vec2(winSize.width / 2, 50)));
}

Node* QTELayer::circleFrame() const
{
    return circleNode ? circleNode->getChildByTag(kFrameTag) : nullptr;
}

Sprite* QTELayer::litRing(int tag) const
{
    // Null comes back before the node is built, when no child has the tag, or when that child is
    // not a Sprite. dot, line and needle behave the same way, which is why their callers test the
    // result.
    return circleNode ? dynamic_cast<Sprite*>(circleNode->getChildByTag(tag)) : nullptr;
}

Sprite* QTELayer::dot(int tag) const
{
    return board ? dynamic_cast<Sprite*>(board->getChildByTag(tag)) : nullptr;
}

Sprite* QTELayer::line(int code) const
{
    return lineNode ? dynamic_cast<Sprite*>(lineNode->getChildByTag(code)) : nullptr;
}

Sprite* QTELayer::needle() const
{
    return balanceNode ? dynamic_cast<Sprite*>(balanceNode->getChildByTag(kNeedleTag)) : nullptr;
}

// ---- Magic circles -------------------------------------------------------------

void QTELayer::startCircles()
{
    Data::getInstance()->playEffect(25);
    board->setVisible(false);
    circleNode->setVisible(true);
    // Both endings shrink circleNode to scale 0, so without this reset the next game would be
    // played invisibly.
    circleNode->setScale(1.0f);
    if (Node* glow = circleNode->getChildByTag(kGlowTag)) {
        glow->stopAllActions();
        glow->setVisible(false);
    }
    circleNode->stopAllActions();  // a failed game's shake and shrink

    // Two random swaps act on the order left by the last run, so circleOrder must already hold
    // four entries. A draw of 0.57 gives 5, then 5 % 4 = 1. When both draws give the same index,
    // that swap changes nothing.
    for (int k = 0; k < 2; ++k) {
        const int a = int(drand48() * 10) % 4, b = int(drand48() * 10) % 4;
        std::swap(circleOrder[size_t(a)], circleOrder[size_t(b)]);
    }

    for (int tag : {kLitA, kLitB, kLitC})
        if (Sprite* lit = litRing(tag)) {
            lit->stopAllActions();
            lit->setVisible(false);
        }
    for (Sprite* c : circles) c->setVisible(true);
    Node* frame = circleFrame();
    frame->stopAllActions();
    frame->setRotation(0);
    initAllClickCircle();

    HelpLayer* help = battle ? battle->helpLayer : nullptr;
    // In the tutorial the spin is followed by helpshouldClick, which first spends 1.2 s shrinking
    // the enlarged hint and then goes on to the same shouldClick. Without a battle or a help layer
    // the plain path is taken.
    const bool tutorial = battle && battle->stage == 1 && help && help->qteHelpStep == 0;
    // The spin is three whole turns, so the circles finish where kCirclePos placed them. The
    // rotation is set to 0 beforehand because a spin stopped halfway would leave the frame askew.
    frame->runAction(Sequence::create(
        RotateBy::create(1.2f, -1080),
        CallFunc::create(Callback<>(this, tutorial ? &QTELayer::helpshouldClick : &QTELayer::shouldClick))));
}

void QTELayer::helpshouldClick()
{
    hintLabel->setScale(1.5f);
    hintLabel->runAction(Sequence::create(ScaleTo::create(1.2f, 1.0f),
                                          CallFunc::create(Callback<>(this, &QTELayer::shouldClick))));
}

void QTELayer::shouldClick()
{
    // Here i is the place in the tapping order and c the circle at that place, so the picture
    // shows the number to remember. The circles appear at 0.3, 0.6, 0.9 and 1.2 s and each shrinks
    // for 0.4 s. The last is done at 1.6 s, which leaves 0.4 s to look before waitClick hides
    // them.
    for (int i = 0; i < 4; ++i) {
        Sprite* c = circles[size_t(circleOrder[size_t(i)])];
        c->setTexture(circlePicture(i + 1));
        c->setOpacity(255);
        c->setScale(3.0f);
        c->setVisible(false);
        c->runAction(Sequence::create(DelayTime::create(float(i + 1) * 0.3f), Show::create(),
                                      ScaleTo::create(0.4f, 1.0f)));
    }
    after(2.0f, &QTELayer::waitClick);
}

void QTELayer::waitClick()
{
    // The circles are hidden but stay in place, and circleTouch finds them by their bounding
    // boxes. The scale must therefore be back at 1, or a box would be larger than the circle that
    // was shown.
    for (Sprite* c : circles) {
        c->stopAllActions();
        c->setScale(1.0f);
        c->setVisible(false);
        c->setTexture("mfz_circle_enable.png");
    }
    startCountdown();
    countdownLabel->setVisible(true);
    circlePhase = true;
    acceptTouch = true;
}

bool QTELayer::circleTouch(Vec2 world)
{
    Node* frame = circleFrame();
    // An index outside 0..3 claims the touch without effect, which keeps the look-up in
    // circleOrder within its four entries.
    if (!frame || nextCircle < 0 || nextCircle > 3) return true;
    // Bounding boxes are given in the space of the parent, here the frame, so the touch point has
    // to be brought into that space before the test.
    const Vec2 p = frame->convertToNodeSpace(world);
    Sprite* expected = circles[size_t(circleOrder[size_t(nextCircle)])];
    if (expected->getBoundingBox().containsPoint(p)) {
        expected->setOpacity(255);
        expected->setVisible(true);
        // The fourth correct tap wins. nextCircle stays at 3 and circlePhase goes off, and
        // initAllClickCircle sets the index back to 0 for the next run.
        if (nextCircle == 3) {
            successLight();
            circlePhase = false;
            return false;
        }
        nextCircle += 1;
        return true;
    }
    // Only circles still to come count as a mistake. With the order 2, 0, 3, 1 and nextCircle 1,
    // circle 0 is expected: a tap on 3 or 1 loses, while a tap on 2, already done, or beside the
    // circles is claimed and ignored.
    for (int k = nextCircle + 1; k <= 3; ++k) {
        Sprite* later = circles[size_t(circleOrder[size_t(k)])];
        if (!later->getBoundingBox().containsPoint(p)) continue;
        later->setTexture("mfz_circle_error.png");
        later->setOpacity(255);
        later->setVisible(true);
        circlePhase = false;
        failedLight();
        return false;
    }
    return true;
}

namespace {
// The lit rings over the turning ones: the same angle, the same turn, faded in.
void lightRings(Node* circleNode, const char* const pictures[3])
{
    const struct {
        int lit, ring;
        float turn;
    } rings[] = {{kLitA, kRingA, 15}, {kLitB, kRingB, -15}, {kLitC, kRingC, 2}};
    for (int i = 0; i < 3; ++i) {
        auto* lit = dynamic_cast<Sprite*>(circleNode->getChildByTag(rings[i].lit));
        Node* ring = circleNode->getChildByTag(rings[i].ring);
        if (!lit || !ring) continue;
        // A null list keeps the pictures the lit copies already have, which is how a win shows
        // them. A loss passes the broken ones.
        if (pictures) lit->setTexture(pictures[i]);
        // The old turn must go before a new one starts, since two endless turns on one sprite
        // would add up and pull it away from its ring.
        lit->stopAllActions();
        lit->setVisible(true);
        lit->setRotation(ring->getRotation());
        lit->runAction(turnForever(rings[i].turn));
        lit->setOpacity(0);
        lit->runAction(FadeIn::create(1.0f));
    }
}
}  // namespace

// The steps are timed by hand and must stay in order: the rings fade in over the first second, the
// glow from 1.3 to 1.8 s, the whole picture shrinks from 2.1 to 2.4 s, and finalSuccess follows at
// 2.6 s. Lengthening one means moving the later ones.
void QTELayer::successLight()
{
    stopCountdown();
    lightRings(circleNode, nullptr);
    if (Node* glow = circleNode->getChildByTag(kGlowTag)) {
        glow->setVisible(true);
        glow->setOpacity(0);
        glow->runAction(Sequence::create(DelayTime::create(1.3f), FadeIn::create(0.5f)));
    }
    circleNode->runAction(Sequence::create(DelayTime::create(2.1f), ScaleTo::create(0.3f, 0)));
    after(2.6f, &QTELayer::finalSuccess);
}

void QTELayer::failedLight()
{
    stopCountdown();
    Node* frame = circleFrame();
    for (int i = 0; i < 4; ++i)
        if (auto* marker = dynamic_cast<Sprite*>(frame->getChildByTag(kMarkerTag + i)))
            marker->setTexture("mfz7_2.png");
    static const char* const broken[3] = {"mfz3_3.png", "mfz4_3.png", "mfz6_3.png"};
    lightRings(circleNode, broken);
    // The shake runs from 0.4 to 2.7 s and the shrink from 1.8 to 2.6 s, so both act together near
    // the end and finalFailed is called while the shake has 0.1 s left.
    auto shake = Sequence::create(DelayTime::create(0.4f), Shake::create(2.3f, Size(15, 10), 5));
    shake->setTag(kShakeTag);
    circleNode->runAction(shake);
    circleNode->runAction(Sequence::create(DelayTime::create(1.8f), ScaleTo::create(0.8f, 0),
                                           CallFunc::create(Callback<>(this, &QTELayer::finalFailed))));
}

void QTELayer::initAllClickCircle()
{
    nextCircle = 0;
    for (Sprite* c : circles) {
        c->setVisible(false);
        c->setTexture("mfz_circle_enable.png");
    }
    if (Node* frame = circleFrame())
        for (int i = 0; i < 4; ++i)
            if (auto* marker = dynamic_cast<Sprite*>(frame->getChildByTag(kMarkerTag + i)))
                marker->setTexture("mfz7_1.png");
    // failedLight leaves the broken pictures on the lit copies, and a win does not set pictures of
    // its own. Without this reset a win after a loss would light up broken rings.
    const std::pair<int, const char*> lit[] = {
        {kLitA, "mfz3_2.png"}, {kLitB, "mfz4_2.png"}, {kLitC, "mfz6_2.png"}};
    for (auto [tag, picture] : lit)
        if (Sprite* s = litRing(tag)) s->setTexture(picture);
}

// ---- Nine-dot pattern ------------------------------------------------------------

int QTELayer::findId(int value)
{
    // The same method converts both ways because the two ranges do not overlap: numbers are 1..9,
    // codes 11..33. So 5 gives 22 and 22 gives 5, while 14 and 20 have no valid column and give
    // -1.
    if (value >= 1 && value <= 9) return ((value - 1) / 3 + 1) * 10 + (value - 1) % 3 + 1;
    const int row = value / 10, column = value % 10;
    if (row >= 1 && row <= 3 && column >= 1 && column <= 3) return (row - 1) * 3 + column;
    return -1;
}

int QTELayer::lineCode(int dotA, int dotB)
{
    // Sorting the two numbers makes the code independent of the drawing direction: 3 to 7 and 7 to
    // 3 both give 37. Each dot must be a single digit, so a tag needs its 9 taken off first.
    return dotA < dotB ? dotA * 10 + dotB : dotB * 10 + dotA;
}

void QTELayer::makePattern()
{
    // A pattern starts on the diagonal: the draw gives 1, 2 or 3, and times 11 that is code 11, 22
    // or 33, which are dots 1, 5 and 9.
    std::vector<int> walk = {(int(drand48() * 9) % 3 + 1) * 11};
    targetLines.clear();
    targetDots.clear();
    targetDots.push_back(findId(walk.front()));
    const size_t wanted = battle && battle->stage == 2 ? 3 : 5;
    while (targetLines.size() < wanted) {
        const int last = walk.back();
        const int row = last / 10, column = last % 10;
        std::vector<int> candidates;
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                const int r = row + dr, c = column + dc;
                if ((dr == 0 && dc == 0) || r < 1 || r > 3 || c < 1 || c > 3) continue;
                const int cell = r * 10 + c;
                if (std::find(walk.begin(), walk.end(), cell) != walk.end()) continue;
                candidates.push_back(cell);
            }
        // The walk steps to unvisited neighbours only, diagonals included, so it can run into a
        // corner. The path 5, 2, 4, 1 is stuck after three lines because 2, 4 and 5 are used up.
        // The pattern is then shorter than wanted, and strokeEnd compares with its real length.
        if (candidates.empty()) break;
        const int next = candidates[size_t(int(drand48() * 100) % int(candidates.size()))];
        targetLines.push_back(lineCode(findId(last), findId(next)));
        walk.push_back(next);
        targetDots.push_back(findId(next));
    }
}

void QTELayer::startPattern()
{
    makePattern();
    board->setVisible(true);
    circleNode->setVisible(false);
    ninePhase = true;
    for (int code : targetLines)
        if (Sprite* l = line(code)) l->setVisible(true);
    for (int n : targetDots)
        if (Sprite* d = dot(n + 9)) d->setTexture(litDotTexture);
    after(0.8f, &QTELayer::nineWaitClick);
}

void QTELayer::nineWaitClick()
{
    // The shown path must be gone before touches count. strokeMove takes a dot with the lit
    // picture for one already drawn, so a dot left lit could not be joined.
    for (int code : targetLines)
        if (Sprite* l = line(code)) l->setVisible(false);
    for (int n : targetDots)
        if (Sprite* d = dot(n + 9)) d->setTexture("nineDis.png");
    acceptTouch = true;
    startCountdown();
    countdownLabel->setVisible(true);
}

void QTELayer::strokeBegin(Vec2 world)
{
    drawnLines.clear();
    drawnDots.clear();
    // Zero means that the stroke has no dot yet. A touch may begin beside the dots; the first dot
    // that strokeMove meets then starts the path without drawing a line.
    lastDot = 0;
    const Vec2 p = board->convertToNodeSpace(world);
    for (int tag = 10; tag <= 18; ++tag) {
        Sprite* d = dot(tag);
        if (!d || !d->getBoundingBox().containsPoint(p)) continue;
        d->setTexture(litDotTexture);
        lastDot = tag;
        drawnDots.push_back(tag);
        return;
    }
}

void QTELayer::strokeMove(Vec2 world)
{
    const Vec2 p = board->convertToNodeSpace(world);
    for (int tag = 10; tag <= 18; ++tag) {
        Sprite* d = dot(tag);
        if (!d || !d->getBoundingBox().containsPoint(p)) continue;
        // The lit picture doubles as the mark for a visited dot, compared by texture pointer. Each
        // dot thus enters a stroke once, and resting on it or crossing it again does nothing.
        if (d->getTexture() == litDotTexture.get()) return;
        d->setTexture(litDotTexture);
        drawnDots.push_back(tag);
        if (lastDot != 0) {
            // A jump from tag 10 to tag 12 gives lineCode(1, 3) = 13. That line is drawn, but no
            // pattern contains it, since makePattern joins neighbours only.
            const int code = lineCode(lastDot - 9, tag - 9);
            if (Sprite* l = line(code)) l->setVisible(true);
            drawnLines.push_back(code);
        }
        lastDot = tag;
        return;
    }
}

void QTELayer::strokeEnd()
{
    // A touch that met no dot is forgotten and the game goes on. A single dot does count as an
    // attempt and loses, because it has no line.
    if (drawnDots.empty()) return;
    // Order and direction do not matter. Neither list can hold a line twice, so equal length plus
    // every drawn line being wanted means the same set: for the target 25, 24, 14 the stroke 1, 4,
    // 2, 5 gives 14, 24, 25 and wins.
    bool match = drawnLines.size() == targetLines.size();
    for (int code : drawnLines)
        match = match && std::find(targetLines.begin(), targetLines.end(), code) != targetLines.end();
    if (match)
        nineSuccess();
    else
        nineFailed();
}

void QTELayer::nineSuccess()
{
    Data::getInstance()->playEffect(29);
    stopCountdown();
    // The delayed step takes no argument, so the result is kept in this flag over the 0.8 s in
    // which the outlines are shown.
    nineWon = true;
    ninePhase = false;
    for (Sprite* o : outlines) o->removeFromParent();
    outlines.clear();
    for (int n : targetDots) {
        auto ring = pictureAt("nineOut.png", dotPosition(n));
        ring->setScale(0.5f);
        board->addChild(ring);
        outlines.pushBack(ring);
    }
    for (int code : drawnLines) {
        Sprite* l = line(code);
        if (!l) continue;
        auto glow = pictureAt("nineOl.png", l->getPosition());
        glow->setScaleX(l->getScaleX());
        glow->setRotation(l->getRotation());
        lineNode->addChild(glow);
        outlines.pushBack(glow);
    }
    after(0.8f, &QTELayer::nineResetAll);
}

void QTELayer::nineFailed()
{
    Data::getInstance()->playEffect(26);
    stopCountdown();
    nineWon = false;
    // drawnDots already holds tags, so unlike the numbers in targetDots they go to dot() without
    // adding 9.
    for (int tag : drawnDots)
        if (Sprite* d = dot(tag)) d->setTexture("nineError.png");
    for (int code : drawnLines)
        if (Sprite* l = line(code)) l->setTexture("nineEl.png");
    ninePhase = false;
    after(0.8f, &QTELayer::nineResetAll);
}

void QTELayer::clearBoard()
{
    // The glows of a win are sprites under lineNode too. They are removed first so that the loop
    // over its children meets just the lines.
    for (Sprite* o : outlines) o->removeFromParent();
    outlines.clear();
    lastDot = 0;
    for (int tag = 10; tag <= 18; ++tag)
        if (Sprite* d = dot(tag)) d->setTexture("nineDis.png");
    if (lineNode)
        for (const auto& child : lineNode->getChildren())
            if (auto* l = dynamic_cast<Sprite*>(child.get())) {
                l->setTexture("nineLine.png");
                l->setVisible(false);
            }
    drawnLines.clear();
    drawnDots.clear();
}

// ---- Balance -------------------------------------------------------------------

void QTELayer::startBalance()
{
    balanceNode->setVisible(true);
    // An interval of 0 calls balanceZhen on every frame until it is unscheduled.
    schedule(&QTELayer::balanceZhen, 0);
    balanceElapsed = 0;
    balanceOn = true;
    push = 1;
    pressing = false;
    drift = 0.5f;
    if (Sprite* hand = needle()) {
        hand->stopActionByTag(kWobbleTag);
        auto wobble = RepeatForever::create(
            Sequence::create(RotateTo::create(0.1f, 0.3f), RotateTo::create(0.1f, -0.3f)));
        wobble->setTag(kWobbleTag);
        hand->runAction(wobble);
    }
}

void QTELayer::balanceZhen(float dt)
{
    balanceElapsed += dt;
    Sprite* hand = needle();
    if (!hand) return;
    if (balanceElapsed > 1.0) {
        hand->stopActionByTag(kWobbleTag);
        // The drift is added once per call and is not scaled by dt. At the starting 0.5 a needle
        // near upright needs about 90 calls to pass 45 degrees. During the first second it only
        // wobbles, which leaves four seconds of real balancing.
        hand->setRotation(hand->getRotation() + drift);
    }
    // Time is tested before the angle, so a needle that tips over in the very frame that passes 5
    // s still wins. Either way the timer is removed before the result is handled, so that a game
    // ends once.
    if (balanceElapsed > 5.0) {
        unschedule(&QTELayer::balanceZhen);
        balanceScuess();
    } else if (hand->getRotation() > 45 || hand->getRotation() < -45) {
        unschedule(&QTELayer::balanceZhen);
        balanceFailed();
    }
}

void QTELayer::clickBalance()
{
    // A touch on a button only stores its direction in push; the needle feels it when it is copied
    // here. It then moves a whole degree per call of balanceZhen, twice the starting pace, until
    // drift is set again.
    drift = push;
}

bool QTELayer::balanceTouch(Vec2 world, bool began)
{
    Node* left = balanceNode->getChildByTag(kLeftButton);
    Node* right = balanceNode->getChildByTag(kRightButton);
    const Vec2 p = balanceNode->convertToNodeSpace(world);
    const bool onLeft = left && left->getBoundingBox().containsPoint(p);
    const bool onRight = !onLeft && right && right->getBoundingBox().containsPoint(p);
    if (onLeft || onRight) {
        // A press has to begin on a button. Sliding from one button to the other changes the
        // direction and keeps the press, and sliding off ends it. A new touch elsewhere leaves it
        // alone, so a second finger does not cancel the first.
        if (began) pressing = true;
        push = onLeft ? -1.0f : 1.0f;
        return true;
    }
    if (!began) pressing = false;
    return false;
}

void QTELayer::stopBalance()
{
    unschedule(&QTELayer::balanceZhen);
    if (Sprite* hand = needle()) hand->stopActionByTag(kWobbleTag);
    balanceNode->setVisible(false);
    balanceOn = false;
    balanceElapsed = 0;
    pressing = false;
}

void QTELayer::endBalance()
{
    resumeBattle();
    stopBalance();
    setVisible(false);
}
