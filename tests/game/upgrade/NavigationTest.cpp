// The upgrade screen's navigation: tabs, dragging and gliding pages, the bag's
// sub-pages, the loadout selector, what the screen remembers between visits,
// entering (tutorial, daily sign-in) and leaving (go, back key).
#include <cmath>

#include "tests/game/upgrade/UpgradeFixture.h"

namespace {

using kf::Vec2;
using namespace itemrules;

class Navigation : public UpgradeTest {};

TEST_F(Navigation, ATabShowsItsPageSidePictureAndLastItem)
{
    open();
    EXPECT_EQ(up->currentTab, kAttributes);
    for (int tab = kTabCount - 1; tab >= 0; --tab) {
        SCOPED_TRACE(tab);
        tapTab(tab);
        EXPECT_EQ(up->currentTab, tab);
        for (int t = 0; t < kTabCount; ++t) EXPECT_EQ(up->pages[t]->isVisible(), t == tab);
        EXPECT_EQ(pictureOf(up->sidePicture), "left" + std::to_string(tab + 1) + ".png");
        for (int t = 0; t < kTabCount; ++t)
            EXPECT_EQ(pictureOf(up->getChildByTag(t)->getChildByTag(0)),
                      "tag" + std::to_string(t + 1) + (t == tab ? ".png" : "_g.png"));
        EXPECT_EQ(up->nextPageArrow->isVisible(), tab == kBag);
        EXPECT_FALSE(up->prevPageArrow->isVisible());
    }
    // The switch scrolls (effect 3) and selects (effect 1).
    takeEffects();
    tapTab(kSpells);
    EXPECT_EQ(takeEffects(), (std::vector<std::string>{sound(3), sound(1)}));
}

// Drags as a player would: the page follows the finger and stops at its end
// and at 0; the tower page does not move.
TEST_F(Navigation, PagesStopAtTheirEndsAndTheTowerPageStays)
{
    open();
    struct Case {
        int tab;
        float limit;
    };
    for (const Case c : {Case{kAttributes, 110}, Case{kSpells, 345}, Case{kCastle, 110}, Case{kHeroes, 535},
                         Case{kTowers, 0}}) {
        SCOPED_TRACE(c.tab);
        tapTab(c.tab);
        drag({700, 240}, {150, 240}, 20);
        EXPECT_FLOAT_EQ(pageX(c.tab), -c.limit);
        advance(1.0);
        EXPECT_FLOAT_EQ(pageX(c.tab), -c.limit) << "no glide past the end";
        drag({150, 240}, {700, 240}, 20);
        EXPECT_FLOAT_EQ(pageX(c.tab), 0);
        advance(1.0);
        EXPECT_FLOAT_EQ(pageX(c.tab), 0);
        // A short drag moves the page by the finger's way.
        drag({500, 240}, {430, 240}, 7);
        EXPECT_FLOAT_EQ(pageX(c.tab), c.limit > 0 ? -70 : 0);
        advance(1.0);
        drag({150, 240}, {750, 240}, 20);
        advance(1.0);
    }
}

// A flick at the speed of its last move glides in three moves of a third of
// the way each, taking 1/6, 1/3 and 1/2 of the stopping time, cut at the room
// left; the finger's speed is measured on a 64-bit millisecond clock.
TEST_F(Navigation, AFlickGlidesInThreeMovesCutAtTheEnd)
{
    struct Case {
        const char* what;
        int64_t clockMillis;  // the wall clock's milliseconds at the flick
        float startX;         // spell page (limit 345)
        float dx;             // the flick's one move
        int dtMillis;
        std::vector<std::pair<double, float>> after;  // seconds since the release, page x
    };
    const int64_t base = kf::test::kDefaultWallClock * 1000;
    const Case cases[] = {
        // 600 pt/s: t = 0.12 s, d = 36, moves of 12 in 0.02, 0.04, 0.06 s.
        {"left at 600 pt/s", base, -100, -6, 10, {{0.02, -118}, {0.06, -130}, {0.12, -142}, {1.0, -142}}},
        // The same across the point where a 32-bit count of milliseconds
        // would wrap.
        {"left at 600 pt/s, clock at 2^31 ms", (int64_t{1} << 31) - 5, -100, -6, 10, {{0.12, -142}}},
        // 3000 pt/s to the right from -100: one move of the 90 points left.
        {"fast flick to the right", base, -100, 10, 1, {{0.03, 0}, {1.0, 0}}},
        // Room 30 left of -315: 12, 12, then the last 6 in 0.03 s.
        {"left with room 30", base, -309, -6, 10, {{0.02, -327}, {0.06, -339}, {0.09, -345}, {1.0, -345}}},
        // Room 20: 12, then the last 8 in 0.04 x 8 / 12 s.
        {"left with room 20", base, -319, -6, 10, {{0.02, -337}, {0.0467, -345}, {1.0, -345}}},
        // Room 5: one move of 5 in 0.02 x 5 / 12 s.
        {"left with room 5", base, -334, -6, 10, {{0.0167, -345}, {1.0, -345}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tagItems[kSpells] = 0;
        setWallClock(kf::test::kDefaultWallClock);  // today's sign-in is taken
        open();
        tapTab(kSpells);
        up->pages[kSpells]->setPositionX(c.startX);
        setWallClock(c.clockMillis / 1000, static_cast<int>(c.clockMillis % 1000));
        touchBegin({500, 240});
        kf::WallClock::advance(c.dtMillis / 1000.0);
        touchMove({500 + c.dx, 240});
        touchEnd({500 + c.dx, 240});
        EXPECT_FLOAT_EQ(pageX(kSpells), c.startX + c.dx);
        double elapsed = 0;
        for (auto [at, x] : c.after) {
            step(static_cast<float>(at - elapsed));
            elapsed = at;
            EXPECT_NEAR(pageX(kSpells), x, 0.01) << "after " << at << " s";
        }
    }
}

TEST_F(Navigation, ATouchStopsTheGlide)
{
    open();
    tapTab(kSpells);
    up->pages[kSpells]->setPositionX(-100);
    touchBegin({500, 240});
    kf::WallClock::advance(0.01);
    touchMove({494, 240});
    touchEnd({494, 240});
    step(0.02f);
    const float x = pageX(kSpells);
    touchBegin({300, 100});
    advance(0.5);
    EXPECT_FLOAT_EQ(pageX(kSpells), x);
    touchEnd({300, 100});
}

// The bag flips to its other sub-page on a swipe of more than 5 points,
// sliding at 1600 points per second, and selects the first slot there.
TEST_F(Navigation, TheBagFlipsOnASwipeLongerThanFivePoints)
{
    setBag({{0, 1}});
    tagItems[kBag] = 3;
    open();
    tapTab(kBag);
    EXPECT_TRUE(up->nextPageArrow->isVisible());
    // Five points: nothing but the page going back to its place.
    // (Between the rows of slots, so no slot is tapped.)
    drag({420, 200}, {415, 200}, 1);
    advance(0.5);
    EXPECT_FLOAT_EQ(pageX(kBag), 0);
    EXPECT_EQ(tagItems[kBag], 3);
    EXPECT_TRUE(up->nextPageArrow->isVisible());

    drag({420, 200}, {414, 200}, 1);
    EXPECT_FLOAT_EQ(pageX(kBag), -6);
    EXPECT_FALSE(up->nextPageArrow->isVisible());
    EXPECT_FALSE(up->isTouchEnabled()) << "no touch while the page slides";
    advance(0.48);  // the slide takes 794 / 1600 = 0.496 s
    EXPECT_GT(pageX(kBag), -800);
    advance(0.05);
    EXPECT_FLOAT_EQ(pageX(kBag), -800);
    EXPECT_EQ(tagItems[kBag], 21);
    EXPECT_TRUE(up->prevPageArrow->isVisible());
    EXPECT_TRUE(up->isTouchEnabled());
    EXPECT_EQ(marker(kBag)->getPosition(), upgradelayout::bagSlotPosition(21));

    // Back with a swipe the other way, or with the arrow.
    drag({420, 200}, {426, 200}, 1);
    advance(0.6);
    EXPECT_FLOAT_EQ(pageX(kBag), 0);
    EXPECT_EQ(tagItems[kBag], 0);
    tapNode(up->nextPageArrow);
    advance(0.6);
    EXPECT_FLOAT_EQ(pageX(kBag), -800);
    tapNode(up->prevPageArrow);
    advance(0.6);
    EXPECT_FLOAT_EQ(pageX(kBag), 0);
}

TEST_F(Navigation, ItemsSelectOnATapThatBeganInTheDragAreaOnly)
{
    open();
    tapTab(kSpells);
    // Spell 3 stands at x 970, behind the right frame, until the page moves.
    tapItem(kSpells, 3);
    EXPECT_EQ(tagItems[kSpells], 0);
    tapItem(kSpells, 1);
    EXPECT_EQ(tagItems[kSpells], 1);
    EXPECT_EQ(text(up->nameLabel), data->magicTable[1][1]);
    EXPECT_EQ(marker(kSpells)->getPosition(), up->pageItem(kSpells, 1)->getPosition());
    // A touch that moves 10 points is a drag, not a tap.
    Vec2 at = worldOf(up->pageItem(kSpells, 4));
    drag(at, at + Vec2(0, 10), 2);
    EXPECT_EQ(tagItems[kSpells], 1);
    drag(at, at + Vec2(0, 9), 2);
    EXPECT_EQ(tagItems[kSpells], 4);
}

TEST_F(Navigation, ReturningToTheScreenReselectsTheLastItemOfEachTab)
{
    setBag({{0, 1}});
    open();
    select(kSpells, 2);
    select(kCastle, 3);
    select(kTowers, 5);
    select(kHeroes, 2);
    tapTab(kBag);
    tapNode(up->nextPageArrow);
    advance(0.6);
    tapItem(kBag, 25);
    ASSERT_EQ(tagItems[kBag], 25);

    open();  // a new visit
    EXPECT_EQ(up->currentTab, kAttributes);
    const int expected[kTabCount] = {0, 2, 3, 5, 2, 25};
    for (int tab = 1; tab < kTabCount; ++tab) {
        SCOPED_TRACE(tab);
        tapTab(tab);
        EXPECT_EQ(tagItems[tab], expected[tab]);
        kf::Node* item = up->pageItem(tab, expected[tab]);
        EXPECT_EQ(marker(tab)->getPosition(), item->getPosition());
    }
    EXPECT_EQ(text(up->nameLabel), "") << "slot 25 is empty";
    // The bag opens on the sub-page of its slot, with the arrow back.
    EXPECT_FLOAT_EQ(pageX(kBag), -800);
    EXPECT_TRUE(up->prevPageArrow->isVisible());
    EXPECT_FALSE(up->nextPageArrow->isVisible());
}

// ---- The loadout selector -------------------------------------------------------------

TEST_F(Navigation, TheSelectorEquipsAnOwnedChoiceAndSaves)
{
    open();
    tap(upgradelayout::loadoutSlotPosition(0));
    kf::Node* selector = up->getChildByTag(Upgrade::kSelectorTag);
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(up->openSlot, 0);
    // The first chain head and the second (towers 0 and 5) are owned.
    ASSERT_NE(choice(0, 9), nullptr);
    EXPECT_EQ(choice(0, 10), nullptr);
    EXPECT_EQ(pictureOf(choice(0, 5)->getChildByTag(upgradelayout::kSlotPictureTag)), "towerM6.png");
    EXPECT_EQ(pictureOf(choice(0, 1)->getChildByTag(upgradelayout::kSlotPictureTag)), "lock2.png");

    tapNode(choice(0, 5));
    EXPECT_EQ(up->getChildByTag(Upgrade::kSelectorTag), nullptr);
    EXPECT_EQ(up->openSlot, -1);
    EXPECT_EQ(data->equipped[0], 5);
    EXPECT_EQ(pictureOf(up->loadoutSlot(0)->getChildByTag(upgradelayout::kSlotPictureTag)), "towerM6.png");
    ASSERT_TRUE(saved());
    EXPECT_EQ(savedField(kSavedEquipped)[0], 5);
}

TEST_F(Navigation, ALockedChoiceChangesNothingButTheSelectorStillClosesAndSaves)
{
    open();
    const std::vector<int> loadout = data->equipped;
    struct Case {
        int slot;
        int row;  // a locked choice of that slot
    };
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{2, 4}, Case{4, 3}, Case{4, 5}}) {
        SCOPED_TRACE(c.slot);
        std::filesystem::remove(savePath());
        tap(upgradelayout::loadoutSlotPosition(c.slot));
        ASSERT_NE(choice(c.slot, c.row), nullptr);
        tapNode(choice(c.slot, c.row));
        EXPECT_EQ(up->getChildByTag(Upgrade::kSelectorTag + c.slot), nullptr);
        EXPECT_EQ(data->equipped, loadout);
        ASSERT_TRUE(saved());
        EXPECT_EQ(savedField(kSavedEquipped), loadout);
    }
}

TEST_F(Navigation, EveryHeroChoiceStandsOnItsPanelAndOnTheScreen)
{
    open();
    tap(upgradelayout::loadoutSlotPosition(4));
    kf::Node* selector = up->getChildByTag(Upgrade::kSelectorTag + 4);
    ASSERT_NE(selector, nullptr);
    kf::Node* panel = nullptr;
    kf::Node* menu = nullptr;
    for (auto& c : selector->getChildren()) (dynamic_cast<kf::Menu*>(c.get()) ? menu : panel) = c.get();
    ASSERT_TRUE(panel && menu);
    const kf::Rect box = panel->getBoundingBox();
    EXPECT_EQ(menu->getChildrenCount(), data->heroTable.size());
    for (auto& choice : menu->getChildren()) {
        kf::Rect r = choice->getBoundingBox();
        EXPECT_TRUE(box.containsPoint(r.origin) && box.containsPoint({r.maxX(), r.maxY()}))
            << choice->getTag();
        EXPECT_GE(r.minY(), 0);
    }
}

TEST_F(Navigation, ATouchElsewhereClosesTheSelectorAndOpeningHidesTheHint)
{
    open();
    hint(2)->setVisible(true);
    tap(upgradelayout::loadoutSlotPosition(2));
    EXPECT_FALSE(hint(2)->isVisible());
    ASSERT_NE(up->getChildByTag(Upgrade::kSelectorTag + 2), nullptr);
    tap({600, 150});
    EXPECT_EQ(up->getChildByTag(Upgrade::kSelectorTag + 2), nullptr);
    EXPECT_EQ(up->openSlot, -1);
}

// ---- Entering and leaving ------------------------------------------------------------

TEST_F(Navigation, EnteringWaitsForTheTutorialThenOffersTheSignInOnANewDay)
{
    data->upgradeHelpDone = 0;
    open();
    EXPECT_FALSE(up->isRunning()) << "paused for the tutorial";
    EXPECT_EQ(help->mainStep, 1) << "the course begins";
    EXPECT_EQ(dialog->signInPanel.get(), nullptr);

    data->upgradeHelpDone = 1;
    data->lastSignInDate = 20000101;
    open();
    EXPECT_FALSE(up->isRunning()) << "paused for the sign-in";
    ASSERT_NE(dialog->signInPanel.get(), nullptr);
    EXPECT_EQ(dialog->signInToday, kf::WallClock::format("%Y%m%d"));
    // Claiming rebuilds the screen, which then opens ready.
    advance(0.5);
    tapNode(dialog->signInButton.get());
    step();
    Upgrade* again = childOf<Upgrade>(getRunningScene());
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, up);
    EXPECT_TRUE(again->isRunning());
    EXPECT_EQ(data->lastSignInDate, iniHelper::string2int(kf::WallClock::format("%Y%m%d")));
}

TEST_F(Navigation, GoRebuildsTheAttributeLevelsAndStartsTheBattleOnce)
{
    int battles = 0;
    SceneFlow::setBattleScene([&battles] {
        ++battles;
        kf::Ref<kf::Scene> s = kf::Scene::create();
        s->setTag(77);
        return s;
    });
    data->equipped[0] = 0;
    data->towerLevels[0] = 2;
    open();
    data->attributeLevelsEffective.clear();
    tapNode(up->goButton);
    tapNode(up->goButton);
    EXPECT_EQ(battles, 1);
    EXPECT_EQ(takeEffects(), std::vector<std::string>{sound(1)});
    // Tower 0's first two level steps add to attributes 0 and 1.
    std::vector<int> expected = data->attributeLevels;
    expected[0] += 1;
    expected[1] += 1;
    EXPECT_EQ(data->attributeLevelsEffective, expected);
    step();
    EXPECT_EQ(getRunningScene()->getTag(), 77);
}

TEST_F(Navigation, TheBackKeyAsksForTheStartMenu)
{
    open();
    SceneFlow::setStartScene([] {
        kf::Ref<kf::Scene> s = kf::Scene::create();
        s->setTag(55);
        return s;
    });
    backKey();
    step();
    EXPECT_EQ(getRunningScene()->getTag(), 55);
}

// The shop covers the paused screen; its close button brings the screen
// back with its figures following the game state. A purse of many coin
// packs keeps to its box, clear of the shop button.
TEST_F(Navigation, TheShopPausesTheScreenAndItsCloseButtonRefreshesIt)
{
    open();
    tap({620, 442});
    ASSERT_TRUE(dialog->shopPanel);
    EXPECT_TRUE(dialog->shopPanel->isVisible());
    EXPECT_FALSE(up->isRunning());
    data->coins = 12345678;
    data->crystals = 99999;
    setBag({{1, 3}});
    advance(0.5);
    tap({750, 450});  // the shop's close button
    EXPECT_FALSE(dialog->shopPanel->isVisible());
    EXPECT_TRUE(up->isRunning());
    EXPECT_EQ(text(up->coinsLabel), "12345678");
    EXPECT_EQ(text(up->crystalsLabel), "99999");
    for (kf::Label* purse : {up->coinsLabel, up->crystalsLabel}) {
        const float right = purse->getPositionX() + purse->getContentSize().width * purse->getScaleX();
        EXPECT_LE(right, 536 + 125 / 2.0f) << text(purse);
    }
    EXPECT_NE(up->pageItem(kBag, 0)->getChildByTag(0), nullptr);
}

TEST_F(Navigation, AShortMessageShowsForTwoSeconds)
{
    open();
    up->doWarning("hello");
    EXPECT_EQ(takeEffects(), std::vector<std::string>{sound(2)});
    EXPECT_EQ(warning(), "hello");
    step();
    EXPECT_EQ(up->warningBox->getOpacity(), 255);
    advance(1.0);
    EXPECT_GT(up->warningBox->getOpacity(), 0);
    advance(1.1);
    EXPECT_EQ(up->warningBox->getOpacity(), 0);
}

}  // namespace
