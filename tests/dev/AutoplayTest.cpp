// The battle's bot (desktop/dev/Autoplay) on the battle scene of the hero
// event tests: it wins each hero's event through its touches, aims spells at
// the densest group, taps chests, and the battle report counts what it did.
#include <nlohmann/json.hpp>
#include <set>

#include "desktop/dev/Autoplay.h"
#include "desktop/dev/BattleReport.h"
#include "tests/game/qte/QteFixture.h"
#include "tests/game/tutorial/LessonFixture.h"

using kf::Vec2;

class AutoplayTest : public QteTest {
protected:
    dev::Autoplay* attachBot()
    {
        dev::Autoplay* bot = dev::Autoplay::attach(getRunningScene());
        EXPECT_NE(bot, nullptr);
        return bot;
    }
    // Notes the damage numbers of hero strikes (10; the tower's bullets
    // strike for 20) shown on the field.
    void noteHeroStrikes()
    {
        for (const auto& c : game->getChildren())
            if (auto* l = dynamic_cast<kf::LabelBMFont*>(c.get()); l && l->getString() == "10")
                heroStrikes.insert(l);
    }
    std::set<const void*> heroStrikes;
};

TEST_F(AutoplayTest, WinsEachHerosEventThroughItsTouches)
{
    for (int hero = 0; hero <= 4; ++hero) {
        SCOPED_TRACE(hero);
        started.clear();
        won.clear();
        lost.clear();
        startHero(hero);
        std::vector<Enemy*> field = {monsterAt(Vec2(450, 200)), monsterAt(Vec2(480, 260)),
                                     monsterAt(Vec2(650, 330))};
        for (Enemy* m : field) m->hp = 100000;
        dev::BattleReport::attach(getRunningScene());
        attachBot();
        game->qteValue = 1;
        ASSERT_TRUE(stepUntil([&] { return !started.empty(); }, 2)) << "the hero button is pressed";
        EXPECT_TRUE(game->autoFire) << "automatic fire switched on with its button";
        heroStrikes.clear();
        ASSERT_TRUE(stepUntil(
            [&] {
                noteHeroStrikes();
                return !won.empty() || !lost.empty();
            },
            15));
        EXPECT_EQ(won.size(), 1u);
        EXPECT_TRUE(lost.empty());
        if (hero >= 3) {
            // The blade and the earthquake strike through the bot's touches.
            EXPECT_GE(heroStrikes.size(), 2u);
        }
        const dev::BattleSummary& s = dev::BattleReport::last();
        EXPECT_EQ(s.hero, hero);
        EXPECT_EQ(s.started.at(QTELayer::kindOfHero(hero)), 1);
        EXPECT_EQ(s.won.at(QTELayer::kindOfHero(hero)), 1);
        EXPECT_TRUE(s.lost.empty());
        endScene();
    }
}

TEST_F(AutoplayTest, AimsAReadySpellAtTheDensestGroupAndTapsChests)
{
    // Fire in slot 0: 60 damage in a circle of 100 for 60 mana.
    ConfigTable spells = Data::getInstance()->magicTable;
    spells.std::vector<ConfigRow>::operator[](1) = {"spell", "0",  "60", "0",    "0",  "0",  "3",
                                                    "2",     "10", "",   "text", "60", "100"};
    Data::getInstance()->magicTable = spells;
    startHero(0);
    Enemy* lone = monsterAt(Vec2(650, 400));
    std::vector<Enemy*> group = {monsterAt(Vec2(400, 200)), monsterAt(Vec2(430, 230)),
                                 monsterAt(Vec2(460, 200))};
    for (Enemy* m : group) m->hp = 100000;
    lone->hp = 100000;
    const dev::Autoplay::Group g = dev::Autoplay::densestGroup(game, 100);
    EXPECT_EQ(g.count, 3);
    EXPECT_NEAR(g.centre.x, 430, 0.01);
    EXPECT_NEAR(g.centre.y, 210, 0.01);

    game->popChest(group[0]);  // a boss's chest, at least one in the draw...
    while (game->chestsOnField() == 0) game->popChest(group[0]);
    dev::BattleReport::attach(getRunningScene());
    attachBot();
    ASSERT_TRUE(stepUntil([&] { return game->chestsCollected > 0 && game->chestsOnField() == 0; }, 3));
    // The spells' first cool-down is 5 s; then the fire spell falls on the group.
    ASSERT_TRUE(stepUntil([&] { return dev::BattleReport::last().spells[0] > 0; }, 7));
    EXPECT_LT(game->fireTarget.distance(g.centre), 5);
    advance(2.5);
    for (Enemy* m : group) EXPECT_LE(m->hp, 100000 - 60);
    EXPECT_EQ(dev::BattleReport::last().chests, game->chestsCollected);
}

TEST_F(AutoplayTest, ReportIsJsonWithEveryField)
{
    dev::BattleSummary s;
    s.stage = 10;
    s.hero = 3;
    s.result = "victory";
    s.seconds = 81.5;
    s.castleHp = 640;
    s.castleMaxHp = 1000;
    s.started[QTELayer::kEarthquake] = 2;
    s.won[QTELayer::kEarthquake] = 2;
    s.spells[1] = 4;
    s.chests = 3;
    s.coinsBefore = 2500;
    s.coinsAfter = 2780;
    s.crystalsBefore = 10;
    s.crystalsAfter = 12;
    const nlohmann::json j = nlohmann::json::parse(dev::reportText(s));
    EXPECT_EQ(j["stage"], 10);
    EXPECT_EQ(j["hero"], 3);
    EXPECT_EQ(j["result"], "victory");
    EXPECT_EQ(j["seconds"], 81.5);
    EXPECT_EQ(j["castle"]["hp"], 640);
    EXPECT_EQ(j["castle"]["maxHp"], 1000);
    for (const char* kind : {"circles", "pattern", "blade", "balance", "earthquake"}) {
        const int n = std::string(kind) == "earthquake" ? 2 : 0;
        EXPECT_EQ(j["events"]["started"][kind], n) << kind;
        EXPECT_EQ(j["events"]["won"][kind], n) << kind;
        EXPECT_EQ(j["events"]["lost"][kind], 0) << kind;
    }
    EXPECT_EQ(j["spells"]["fire"], 0);
    EXPECT_EQ(j["spells"]["ice"], 4);
    EXPECT_EQ(j["spells"]["lightning"], 0);
    EXPECT_EQ(j["chests"], 3);
    EXPECT_EQ(j["coins"]["before"], 2500);
    EXPECT_EQ(j["coins"]["after"], 2780);
    EXPECT_EQ(j["crystals"]["before"], 10);
    EXPECT_EQ(j["crystals"]["after"], 12);
}

// The bot follows the lessons' hands: the first battle, from its first
// lesson to the upgrade screen through the victory's last step.
class AutoplayLessonTest : public LessonTest {};

TEST_F(AutoplayLessonTest, FollowsTheFirstBattlesLessonsToTheUpgradeScreen)
{
    SceneFlow::setUpgradeScene([] {
        kf::Ref<kf::Scene> s = kf::Scene::create();
        s->setTag(77);
        return s;
    });
    startLesson(1, true);
    ASSERT_NE(dev::Autoplay::attach(getRunningScene()), nullptr);
    int frames = 0;
    while (getRunningScene()->getTag() != 77 && frames++ < 60 * 200) {
        noteStep();
        step();
    }
    EXPECT_EQ(getRunningScene()->getTag(), 77);
    EXPECT_EQ(stepsShown, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 10}));
    EXPECT_EQ(data->stage, 2) << "the first battle was won";
}
