#pragma once
// The upgrade screen as the game builds it (Upgrade::scene(): the screen, its
// dialog layer and its tutorial layer) over the shipped configuration and the
// generated asset set, with a fresh default save in a private writable
// directory (the battle dialogs' fixture, whose set-up this shares). The
// upgrade-screen tutorial and its lessons count as done and today's sign-in
// as taken, so the screen opens ready for touches; a test changes that (and
// any other part of the game state) before open().
#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/render/LabelBMFont.h"
#include "game/app/MyMenu.h"
#include "game/tutorial/HelpUpgrade.h"
#include "game/upgrade/ItemRules.h"
#include "game/upgrade/Upgrade.h"
#include "game/upgrade/UpgradeLayout.h"
#include "tests/game/dialogs/BattleDialogFixture.h"

class UpgradeTest : public BattleDialogTest {
protected:
    void SetUp() override
    {
        BattleDialogTest::SetUp();
        data->upgradeHelpDone = 1;
        data->helpFlags = {1, 1, 1};
        data->lastSignInDate = iniHelper::string2int(kf::WallClock::format("%Y%m%d"));
        std::fill(std::begin(tagItems), std::end(tagItems), 0);
        for (int n = 1; n <= 6; ++n) sounds_[n] = effectFile(n);
        kf::Audio::getInstance()->reset();
    }

    // Builds and runs the upgrade scene, then steps one frame.
    void open()
    {
        kf::Ref<kf::Scene> scene = Upgrade::scene();
        ASSERT_TRUE(scene);
        runScene(scene);
        up = childOf<Upgrade>(scene.get());
        dialog = childOf<DialogLayer>(scene.get());
        help = childOf<HelpUpgrade>(scene.get());
        ASSERT_NE(up, nullptr);
        step();
        takeEffects();
    }

    // Where a node's centre is on the screen.
    static kf::Vec2 worldOf(kf::Node* node)
    {
        return node->getParent()->convertToWorldSpace(node->getPosition());
    }
    void tapTab(int tab) { tap(upgradelayout::tabPosition(tab)); }
    void tapNode(kf::Node* node)
    {
        ASSERT_NE(node, nullptr);
        tap(worldOf(node));
    }
    // A hero card is tapped below its portrait (which opens the pop-up).
    void tapItem(int tab, int row)
    {
        kf::Node* item = up->pageItem(tab, row);
        ASSERT_NE(item, nullptr);
        tap(worldOf(item) + kf::Vec2(0, tab == itemrules::kHeroes ? -40.0f : 0.0f));
    }
    // Choice `row` of the open selector of `slot`, or null.
    kf::Node* choice(int slot, int row) const
    {
        kf::Node* selector = up->getChildByTag(Upgrade::kSelectorTag + slot);
        if (!selector) return nullptr;
        for (auto& c : selector->getChildren())
            if (dynamic_cast<kf::Menu*>(c.get())) return c->getChildByTag(row);
        return nullptr;
    }
    // Shows tab `tab` and selects its item `row` with taps.
    void select(int tab, int row)
    {
        tapTab(tab);
        tapItem(tab, row);
    }
    float pageX(int tab) const { return up->pages[tab]->getPositionX(); }
    kf::Node* marker(int tab) const { return up->pages[tab]->getChildByTag(Upgrade::kMarkerTag); }
    kf::Node* hint(int slot) const { return up->loadoutSlot(slot)->getChildByTag(Upgrade::kHintTag); }
    std::string warning() const
    {
        return static_cast<kf::Label*>(up->warningBox->getChildByTag(0))->getString();
    }
    static std::string levelText(kf::Node* item)
    {
        auto* label = dynamic_cast<kf::LabelBMFont*>(item->getChildByTag(Upgrade::kLevelTag));
        return label ? label->getString() : "<none>";
    }
    // The file of sound effect n (1 to 6).
    const std::string& sound(int n) const { return sounds_[n]; }
    const std::string& texts(int i) const { return data->upgradeTexts[static_cast<size_t>(i)]; }
    void setBag(std::vector<std::vector<int>> slots)
    {
        slots.resize(itemrules::kBagSlots, {-1, 0});
        data->bag = std::move(slots);
    }

    static std::vector<std::string> split(const std::string& s, char sep)
    {
        std::vector<std::string> out;
        size_t start = 0;
        while (true) {
            size_t at = s.find(sep, start);
            out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
            if (at == std::string::npos) return out;
            start = at + 1;
        }
    }
    // Field `f` of the saved record's section 0, its values split at "|".
    std::vector<int> savedField(int f) const
    {
        std::vector<std::string> fields = split(split(savedText(), ';')[0], ',');
        std::vector<int> out;
        if (f >= static_cast<int>(fields.size())) return out;
        for (const std::string& v : split(fields[static_cast<size_t>(f)], '|')) out.push_back(std::stoi(v));
        return out;
    }
    int savedInt(int f) const
    {
        std::vector<int> v = savedField(f);
        return v.empty() ? -999999 : v[0];
    }
    std::vector<std::vector<int>> savedBag() const
    {
        std::vector<std::vector<int>> out;
        for (const std::string& slot : split(split(savedText(), ';')[1], ',')) {
            std::vector<int> pair;
            for (const std::string& v : split(slot, '|')) pair.push_back(std::stoi(v));
            out.push_back(pair);
        }
        return out;
    }
    // Save record fields.
    static constexpr int kSavedCoins = 1, kSavedCrystals = 2, kSavedCastle = 3, kSavedAttributes = 4,
                         kSavedMagic = 5, kSavedTowers = 6, kSavedHeroes = 7, kSavedEquipped = 8,
                         kSavedHelpFlags = 13;

    std::string sounds_[7];
    Upgrade* up = nullptr;
    HelpUpgrade* help = nullptr;
};
