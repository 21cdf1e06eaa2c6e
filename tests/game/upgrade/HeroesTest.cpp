// The hero page: cards in their three states, the hero panel, unlocking and
// levelling with cards from the first slot that holds them, using a card from
// the bag, red dots, the pop-up and the hero lessons' hooks.
#include "tests/game/upgrade/UpgradeFixture.h"

namespace {

using kf::Vec2;
using namespace itemrules;

// Drives the real upgrade screen through taps and checks the hero cards, the game state in `data`
// and the save together. Most helpers find a card's parts by child tag: 5 the title glow, 6 the
// portrait menu, 7 the name plate, 20 to 24 the stars. A change of those tags on the screen has to
// be made here too. A bag id of 400 + h stands for the cards of hero h.
class Heroes : public UpgradeTest {
protected:
    kf::Node* card(int h) const { return up->pageItem(kHeroes, h); }
    // The cast is unchecked, so the node must be a sprite menu item. The portraits inside a card
    // are such items as well, and the unlock test passes one in.
    static std::string cardPicture(kf::Node* c)
    {
        return pictureOf(static_cast<kf::MenuItemSprite*>(c)->getNormalImage());
    }
    // A star that is missing counts as unlit, so a locked card, which has no star nodes, gives 0
    // instead of failing.
    int litStars(int h) const
    {
        int lit = 0;
        for (int k = 0; k < 5; ++k)
            if (kf::Node* s = card(h)->getChildByTag(20 + k); s && pictureOf(s) == "xingxing1.png") ++lit;
        return lit;
    }
    // Null for card 5, which has no portrait menu; portraitAt therefore works for heroes 0 to 4
    // only.
    kf::Menu* portraits(int h) const { return dynamic_cast<kf::Menu*>(card(h)->getChildByTag(6)); }
    Vec2 portraitAt(int h) const { return worldOf(portraits(h)->getChildByTag(h)); }
    // Card 5 has no dot node at all, so this is for cards 0 to 4.
    bool dotShown(int h) const { return card(h)->getChildByTag(Upgrade::kDotTag)->isVisible(); }
    // Columns read in these tests: 1 and 2 hold names, 4 the damage at level 1, 9 the number of
    // stars lit on the pop-up, 10 the pop-up's text and 12 the cards an unlock takes.
    const ConfigRow& hero(int h) const { return data->heroTable[static_cast<size_t>(h)]; }
};

TEST_F(Heroes, CardsShowTheirThreeStates)
{
    open();
    tapTab(kHeroes);
    EXPECT_EQ(cardPicture(card(0)), "kapai.png");
    EXPECT_TRUE(portraits(0)->isEnabled());
    EXPECT_EQ(litStars(0), 1);
    for (int h = 1; h <= 4; ++h) {
        SCOPED_TRACE(h);
        EXPECT_EQ(cardPicture(card(h)), "kapai_g.png");
        EXPECT_FALSE(portraits(h)->isEnabled());
        // Checking star 0 by tag matters here, since litStars would give 0 for unlit stars as well
        // as for missing ones.
        EXPECT_EQ(card(h)->getChildByTag(20), nullptr) << "no stars";
        EXPECT_EQ(pictureOf(card(h)->getChildByTag(7)), "xingmingban_g.png");
    }
    EXPECT_EQ(cardPicture(card(5)), "kapai1.png");
    EXPECT_EQ(card(5)->getChildByTag(6), nullptr);
    EXPECT_EQ(card(5)->getChildByTag(Upgrade::kDotTag), nullptr);

    tapItem(kHeroes, 0);
    EXPECT_EQ(text(up->nameLabel), hero(0)[2]);
    EXPECT_EQ(text(up->nowValue), hero(0)[4]);  // damage at level 1
    EXPECT_EQ(text(up->nextValue), std::to_string(heroDamage(*data, 0, 2)));
    EXPECT_EQ(text(up->costLabel), std::to_string(heroLevelUpPrice(*data, 0, 1)));
    EXPECT_EQ(up->costLabel->getColor(), kf::Color3B::red()) << "no cards";
    EXPECT_EQ(pictureOf(up->costIcon), "heroS1.png");
    EXPECT_TRUE(up->costIcon->getChildByTag(0)->isVisible()) << "the card frame";
    EXPECT_TRUE(up->upButton->isVisible());
    EXPECT_TRUE(card(0)->getChildByTag(5)->isVisible()) << "the title glows";

    // Card 5: the name of an unavailable hero and nothing else.
    up->pages[kHeroes]->setPositionX(-535);
    // The page was put at its far end first, the same 535 points the navigation tests find as its
    // drag limit, because a card behind the frame can't be tapped.
    tapItem(kHeroes, 5);
    EXPECT_EQ(tagItems[kHeroes], 5);
    EXPECT_EQ(text(up->nameLabel), texts(5));
    for (kf::Label* l :
         {up->descLabel, up->nowTitle, up->nowValue, up->nextTitle, up->nextValue, up->costLabel})
        EXPECT_EQ(text(l), "");
    for (kf::MenuItem* b : {up->upButton, up->unlockButton, up->sellButton, up->useButton})
        EXPECT_FALSE(b->isVisible());
    EXPECT_FALSE(card(0)->getChildByTag(5)->isVisible());
    EXPECT_EQ(pictureOf(marker(kHeroes)), "checked4.png");
    EXPECT_EQ(marker(kHeroes)->getPosition(), card(5)->getPosition() + Vec2(0, 3));
}

TEST_F(Heroes, UnlockingTakesTheCardsFromTheFirstSlotAndOwnsTheCardInPlace)
{
    // The price comes from the table, so the slot holds exactly enough and must end up empty
    // whatever the configuration says.
    const int need = iniHelper::string2int(data->heroTable[1][12]);
    setBag({{401, need}, {0, 1}});
    open();
    select(kHeroes, 1);
    EXPECT_TRUE(dotShown(1));
    EXPECT_TRUE(up->getChildByTag(kHeroes)->getChildByTag(Upgrade::kTabDotTag)->isVisible());
    EXPECT_EQ(up->costLabel->getColor(), kf::Color3B::white());
    EXPECT_EQ(text(up->costLabel), hero(1)[12]);
    ASSERT_TRUE(up->unlockButton->isVisible());
    // Drops the sounds made by opening and selecting, so that the list read below starts with the
    // button's own click.
    takeEffects();
    tapNode(up->unlockButton);
    EXPECT_EQ(data->heroLevels[1], heroUnlockLevel(*data, 1));
    // The emptied slot leaves; the scroll moves forward.
    EXPECT_EQ(data->bag[0], (std::vector<int>{0, 1}));
    EXPECT_EQ(data->bag[1], (std::vector<int>{-1, 0}));
    std::vector<std::string> played = takeEffects();
    ASSERT_GE(played.size(), 2u);
    EXPECT_EQ(played.front(), sound(1));
    EXPECT_EQ(played[1], sound(4));
    EXPECT_EQ(cardPicture(card(1)), "kapai.png");
    EXPECT_TRUE(portraits(1)->isEnabled());
    EXPECT_EQ(cardPicture(portraits(1)->getChildByTag(1)), "hero2.png");
    // A card has five stars, so a hero that unlocks at a higher level still lights only five.
    EXPECT_EQ(litStars(1), std::min(5, heroUnlockLevel(*data, 1)));
    EXPECT_EQ(pictureOf(card(1)->getChildByTag(7)), "xingmingban.png");
    // Slot 4 of the loadout is the hero slot; its hint points the player to the hero just won.
    EXPECT_TRUE(hint(4)->isVisible());
    EXPECT_FALSE(up->unlockButton->isVisible());
    EXPECT_TRUE(up->upButton->isVisible());
    EXPECT_FALSE(dotShown(1));
    ASSERT_TRUE(saved());
    EXPECT_EQ(savedField(kSavedHeroes)[1], heroUnlockLevel(*data, 1));
    EXPECT_EQ(savedBag()[0], (std::vector<int>{0, 1}));
    // Now the hero can be equipped.
    tap(upgradelayout::loadoutSlotPosition(4));
    tapNode(choice(4, 1));
    EXPECT_EQ(data->equipped[4], 1);
    EXPECT_EQ(savedField(kSavedEquipped)[4], 1);
}

TEST_F(Heroes, OnlyTheFirstSlotOfAHerosCardsCounts)
{
    // The unlock takes 10 of the first 12 cards. The 2 left can't pay for a level-up although slot
    // 2 holds 20 more, which shows that slots are never added up.
    setBag({{401, 12}, {0, 1}, {401, 20}});
    open();
    select(kHeroes, 1);
    tapNode(up->unlockButton);
    EXPECT_EQ(data->bag[0], (std::vector<int>{401, 2}));
    EXPECT_EQ(data->bag[2], (std::vector<int>{401, 20}));
    // A level-up needs 5 + 1 x 5 = 10 from the first slot, which holds 2.
    EXPECT_EQ(up->costLabel->getColor(), kf::Color3B::red());
    tapNode(up->upButton);
    EXPECT_EQ(warning(), texts(11) + texts(14));
    EXPECT_EQ(data->heroLevels[1], 1);
    EXPECT_EQ(data->bag[0], (std::vector<int>{401, 2}));
    EXPECT_EQ(savedField(kSavedHeroes)[1], 1);
}

TEST_F(Heroes, LevellingUpPaysCardsAddsAStarAndSendsNoReport)
{
    // Exactly the price of level 2, 5 + 1 x 5 = 10, so the slot empties and the other item moves
    // into its place.
    setBag({{400, 10}, {1, 1}});
    open();
    select(kHeroes, 0);
    EXPECT_TRUE(dotShown(0));
    // Both the log and the sounds are cleared right before the tap, so the checks below see the
    // level-up alone.
    clearLog();
    takeEffects();
    tapNode(up->upButton);
    EXPECT_EQ(data->heroLevels[0], 2);
    EXPECT_EQ(litStars(0), 2);
    EXPECT_EQ(data->bag[0], (std::vector<int>{1, 1}));
    const std::vector<std::string> played = takeEffects();
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.front(), sound(6));
    EXPECT_FALSE(logContains("the mode is 6"));
    EXPECT_EQ(text(up->nowValue), std::to_string(heroDamage(*data, 0, 2)));
    EXPECT_EQ(text(up->costLabel), std::to_string(heroLevelUpPrice(*data, 0, 2)));
    EXPECT_FALSE(dotShown(0));
    EXPECT_EQ(savedField(kSavedHeroes)[0], 2);
    EXPECT_EQ(savedBag(), data->bag);
}

TEST_F(Heroes, AtItsHighestLevelAHeroShowsLevelMaxAndFiveStars)
{
    // With 100 cards in the bag, the missing dot and button can only come from the level, not from
    // a lack of cards.
    data->heroLevels[0] = heroHighest(*data, 0);
    setBag({{400, 100}});
    open();
    select(kHeroes, 0);
    EXPECT_EQ(litStars(0), 5);
    EXPECT_EQ(text(up->lockText), "level max");
    EXPECT_FALSE(up->upButton->isVisible());
    EXPECT_FALSE(dotShown(0));
}

TEST_F(Heroes, ACardWithTooFewCardsIsRefusedKeptAndTheHeroShown)
{
    setBag({{402, 3}});
    open();
    select(kBag, 0);
    EXPECT_EQ(text(up->nameLabel), hero(2)[1] + texts(11));
    EXPECT_EQ(text(up->descLabel), hero(2)[1] + texts(12));
    tapNode(up->useButton);
    EXPECT_EQ(warning(), texts(11) + texts(14));
    EXPECT_EQ(data->bag[0], (std::vector<int>{402, 3}));
    EXPECT_EQ(data->heroLevels[2], 0);
    // The refusal also leaves the bag: the screen turns to the hero page with hero 2 selected, and
    // the arrow that belongs to the bag's sub-pages goes away.
    EXPECT_EQ(up->currentTab, kHeroes);
    EXPECT_TRUE(up->pages[kHeroes]->isVisible());
    EXPECT_EQ(tagItems[kHeroes], 2);
    EXPECT_EQ(text(up->nameLabel), hero(2)[2]);
    EXPECT_FALSE(up->nextPageArrow->isVisible());
}

TEST_F(Heroes, UsingCardsUnlocksOrLevelsOrIsRefusedAtTheTop)
{
    struct Case {
        const char* what;
        int hero, level, count;
        int levelAfter;
        int countAfter;  // -1: the slot is gone
        int tabAfter;
    };
    const int need = iniHelper::string2int(data->heroTable[3][12]);
    // Only the case at the top stays on the bag page. Unlocking leaves one card because the slot
    // starts with need + 1; the level-up spends all 10 and empties the slot. The unavailable hero
    // keeps level -1 and its card, yet its page is shown.
    const Case cases[] = {
        {"unlock", 3, 0, need + 1, heroUnlockLevel(*data, 3), 1, kHeroes},
        {"level-up", 0, 1, 10, 2, -1, kHeroes},
        {"at the top", 0, heroHighest(*data, 0), 4, heroHighest(*data, 0), 4, kBag},
        {"not available", 5, -1, 1, -1, 1, kHeroes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one game state, so the levels are set anew each time; otherwise the
        // unlock and level-up of earlier cases would carry over.
        data->heroLevels = {1, 0, 0, 0, 0, -1};
        data->heroLevels[static_cast<size_t>(c.hero)] = c.level;
        setBag({{400 + c.hero, c.count}});
        // The selected slot outlives a visit, so it is put back to the first sub-page before the
        // screen opens.
        tagItems[kBag] = 0;
        open();
        select(kBag, 0);
        tapNode(up->useButton);
        EXPECT_EQ(data->heroLevels[static_cast<size_t>(c.hero)], c.levelAfter);
        const std::vector<int> slot =
            c.countAfter < 0 ? std::vector<int>{-1, 0} : std::vector<int>{400 + c.hero, c.countAfter};
        EXPECT_EQ(data->bag[0], slot);
        EXPECT_EQ(up->currentTab, c.tabAfter);
        if (c.tabAfter == kBag) {
            EXPECT_EQ(warning(), texts(15));
        }
    }
}

TEST_F(Heroes, TheRedDotNeedsEveryCardTheUnlockAsksFor)
{
    const int need = iniHelper::string2int(data->heroTable[2][12]);
    // The two sides of the limit: one card short hides both dots and turns the cost red, the exact
    // price shows both and turns it white.
    for (int have : {need - 1, need}) {
        SCOPED_TRACE(have);
        setBag({{402, have}});
        open();
        EXPECT_EQ(dotShown(2), have >= need);
        EXPECT_EQ(up->getChildByTag(kHeroes)->getChildByTag(Upgrade::kTabDotTag)->isVisible(), have >= need);
        select(kHeroes, 2);
        EXPECT_EQ(up->costLabel->getColor(), have >= need ? kf::Color3B::white() : kf::Color3B::red());
    }
}

TEST_F(Heroes, ThePopUpTurnsInAndOutAndIgnoresTapsWhileItMoves)
{
    open();
    tapTab(kHeroes);
    takeEffects();
    tap(portraitAt(0));
    EXPECT_TRUE(up->animating);
    EXPECT_FALSE(up->topMenu->isEnabled());
    // The pop-up grows out of the portrait, 48 points above the card's centre, and the closing
    // move below must end at this same point.
    EXPECT_EQ(up->popupOrigin, card(0)->getPosition() + Vec2(0, 48));
    EXPECT_EQ(pictureOf(up->heroPopup->getNormalImage()), "heroB1.jpg");
    advance(0.2);
    tap(portraitAt(0));  // while it grows: a click and nothing else
    EXPECT_EQ(takeEffects(), (std::vector<std::string>{sound(1), sound(1)}));
    // Together with the 0.2 s above this passes the end of the opening turn, after which the top
    // menu takes touches again.
    advance(0.35);
    EXPECT_FALSE(up->animating);
    EXPECT_FLOAT_EQ(up->heroPopup->getScale(), 1);
    EXPECT_FLOAT_EQ(up->heroPopup->getRotation(), -90);
    EXPECT_EQ(up->heroPopup->getPosition(), Vec2(400, 240));
    EXPECT_EQ(static_cast<kf::Label*>(up->heroPopup->getChildByTag(4))->getString(), hero(0)[10]);
    int lit = 0;
    for (int k = 0; k < 5; ++k) lit += pictureOf(up->heroPopup->getChildByTag(5 + k)) == "xingxingB1.png";
    EXPECT_EQ(lit, iniHelper::string2int(hero(0)[9]));
    EXPECT_TRUE(up->topMenu->isEnabled());

    // A tap anywhere on it closes it; the go button under it is not pressed.
    int battles = 0;
    SceneFlow::setBattleScene([&battles] {
        ++battles;
        return kf::Scene::create();
    });
    tap({730, 442});
    EXPECT_TRUE(up->animating);
    advance(0.6);
    EXPECT_FLOAT_EQ(up->heroPopup->getScale(), 0);
    EXPECT_EQ(up->heroPopup->getPosition(), up->popupOrigin);
    EXPECT_EQ(battles, 0);
    // Closed, it takes no touches: the screen's buttons work again.
    tap({730, 442});
    // The same point was tapped while the pop-up was open and started nothing, so this press shows
    // that the closed pop-up, scaled to 0, no longer catches touches.
    EXPECT_EQ(battles, 1);
}

TEST_F(Heroes, ALockedHerosPortraitOpensNothing)
{
    open();
    tapTab(kHeroes);
    tap(portraitAt(1));
    EXPECT_FALSE(up->animating);
    // The locked card's portrait menu is disabled, so the tap passes through it and selects the
    // card below.
    EXPECT_EQ(tagItems[kHeroes], 1) << "the card itself is selected";
}

TEST_F(Heroes, DraggingFromAPortraitMovesThePage)
{
    open();
    tapTab(kHeroes);
    const Vec2 at = portraitAt(1);
    // The page follows the finger one to one, so 100 points to the left give -100, and the
    // portrait where the touch began isn't pressed.
    drag(at, at - Vec2(100, 0), 10);
    EXPECT_FLOAT_EQ(pageX(kHeroes), -100);
    EXPECT_FALSE(up->animating);
}

// The tutorial presses unlock directly: a hero already owned keeps its
// level and its cards.
TEST_F(Heroes, UnlockActsOnlyOnAHeroNotOwnedYet)
{
    data->heroLevels = {1, 3, 0, 0, 0, -1};
    setBag({{401, 10}});
    open();
    tapTab(kHeroes);
    up->currentTab = kHeroes;
    tagItems[kHeroes] = 1;
    // The handler is called directly because the button is hidden for an owned hero. The 10 cards
    // would pay for an unlock, so only the ownership check can hold it back.
    up->toUnlock(up->unlockButton);
    EXPECT_EQ(data->heroLevels[1], 3);
    EXPECT_EQ(data->bag[0], (std::vector<int>{401, 10}));
    EXPECT_FALSE(saved());
    tagItems[kHeroes] = 5;  // not available
    up->toUnlock(up->unlockButton);
    EXPECT_EQ(data->heroLevels[5], -1);
    EXPECT_FALSE(saved());
}

// The unlock lesson is offered once per visit, at the first resume, for the
// first card in the bag of hero 1, 2 or 3 while that hero is still locked.
TEST_F(Heroes, TheUnlockLessonSkipsCardsOfOwnedHeroes)
{
    data->helpFlags = {1, 1, 0};
    data->heroLevels = {1, 2, 0, 0, 0, -1};
    setBag({{401, 10}, {0, 1}, {402, 5}});
    open();
    EXPECT_EQ(help->lockPhase, 0) << "not on the first entry";
    // Leaving and entering the same screen object counts as a resume within one visit; open()
    // would begin a new visit.
    up->onExit();
    up->onEnter();
    EXPECT_EQ(help->lockPhase, 1);
    // The first slot's cards belong to hero 1, who is owned, and the second slot holds no cards,
    // so the third decides.
    EXPECT_EQ(help->lockHero, 2);
    EXPECT_FALSE(up->isRunning());
    // Cleared by hand, so that a second offer would show up as a phase other than 0.
    help->lockPhase = 0;
    help->lockHero = 0;
    up->onEnter();
    EXPECT_EQ(help->lockPhase, 0) << "once per visit";

    // Now hero 2 is owned too, and with the bag unchanged no card of a locked hero is left; the
    // screen resumes unpaused.
    data->heroLevels = {1, 2, 1, 0, 0, -1};
    open();
    up->onExit();
    up->onEnter();
    EXPECT_EQ(help->lockPhase, 0);
    EXPECT_TRUE(up->isRunning());
}

TEST_F(Heroes, TheHeroLessonIsOfferedOnTheHeroPanelOrSkippedDuringTheUnlockLesson)
{
    data->helpFlags = {1, 0, 1};
    open();
    tapTab(kHeroes);
    EXPECT_TRUE(help->kit.root->isVisible()) << "the hero lesson";
    EXPECT_EQ(text(help->kit.guide()->getChildByTag(HelpKit::kSpeechTag)), data->messages[16]);
    EXPECT_FALSE(up->isRunning());

    open();
    // Any lesson under way is enough to pass over the hero lesson, which is then marked as done
    // and saved without pausing the screen.
    help->lockPhase = 2;
    tapTab(kHeroes);
    EXPECT_TRUE(up->isRunning());
    EXPECT_EQ(data->helpFlags[1], 1);
    EXPECT_EQ(savedField(kSavedHelpFlags), (std::vector<int>{1, 1, 1}));
}

}  // namespace
