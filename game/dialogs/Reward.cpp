/*
 * Turns numeric reward ids into kinds, random draws, changes to the game state and pictures. A
 * chest draw builds a pool, picks an id from it and then asks for the amount; granting adds that
 * to the balances or puts one item into the bag. The functions keep no state of their own, but the
 * draws advance the process-wide lrand48 sequence, so the number and order of those calls matter.
 */
#include "game/dialogs/Reward.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/core/Log.h"
#include "engine/render/LabelBMFont.h"
#include "engine/render/Sprite.h"
#include "game/state/Data.h"

// Ids outside the listed ranges are Unknown: for example 300 to 399, the empty-slot mark -1 and
// the sign-in's chest id 1002.
RewardKind rewardKind(int id)
{
    if (id == kRewardCoins) return RewardKind::Coins;
    if (id == kRewardCrystals) return RewardKind::Crystals;
    if (id >= 0 && id < 100) return RewardKind::Attribute;
    if (id >= 100 && id < 200) return RewardKind::Spell;
    if (id >= 200 && id < 300) return RewardKind::CastleSkill;
    if (id >= 400 && id < 500) return RewardKind::HeroCard;
    return RewardKind::Unknown;
}

std::vector<int> makeDrawPool(int heroRows)
{
    // Every id goes in once, so each has the same weight. The fixed part is 5 + 10 + 5 + 2 = 22
    // entries; with 8 hero rows the pool has 30.
    std::vector<int> pool;
    for (int i = 0; i <= 4; ++i) pool.push_back(i);
    for (int i = 100; i <= 109; ++i) pool.push_back(i);
    for (int i = 200; i <= 204; ++i) pool.push_back(i);
    for (int i = 0; i < heroRows; ++i) pool.push_back(400 + i);
    pool.push_back(kRewardCoins);
    pool.push_back(kRewardCrystals);
    return pool;
}

int drawChestReward(const std::vector<int>& pool, bool heroChest, int heroRows)
{
    int reward = kRewardCoins;
    if (!pool.empty()) reward = pool[static_cast<size_t>(lrand48() % static_cast<long>(pool.size()))];
    // Overrides the pool's result instead of skipping that draw, which keeps the count of random
    // values at two for a hero chest with a filled pool.
    if (heroChest && heroRows > 0) reward = 400 + static_cast<int>(lrand48() % heroRows);
    return reward;
}

int drawRewardAmount(int id)
{
    // The remainder runs from 0 to 4000, hence 1000 to 5000 coins; for crystals 0 to 48 becomes 2
    // to 50.
    if (id == kRewardCoins) return 1000 + static_cast<int>(lrand48() % 4001);
    if (id == kRewardCrystals) return 2 + static_cast<int>(lrand48() % 49);
    return 1;
}

bool putIntoBag(std::vector<std::vector<int>>& bag, int id)
{
    // One pass looks for both a match and an empty slot. With slots (3,2) and (-1,0), id 3 makes
    // the first (3,3), while id 7 makes the second (7,1).
    for (auto& slot : bag) {
        if (slot.size() < 2) continue;
        if (slot[0] == id) {
            slot[1] += 1;
            return true;
        }
        if (slot[0] == -1) {
            slot[0] = id;
            slot[1] = 1;
            return true;
        }
    }
    return false;
}

void grantReward(Data& data, int id, int amount)
{
    if (id == kRewardCoins) {
        data.addCoins(amount);
    } else if (id == kRewardCrystals) {
        // Whatever isn't coins or crystals goes to the bag without a look at rewardKind, so ids
        // that stand for something else, like the sign-in's chests, must be handled by the caller
        // first.
        data.addCrystals(amount);
    } else if (!putIntoBag(data.bag, id)) {
        kf::log("bag is full, item %d not stored", id);
    }
}

kf::Vec2 drawChestPosition(int index, int count, float winWidth)
{
    int n = std::min(count, 5);
    // Centres the upper row. At width 800, one chest stands at 400; four start at 400 - 140 + 35 =
    // 295 and end at 505; ten start at 260, and index 7 is at 400 on the lower row.
    float x0 = winWidth / 2 - 70.0f * static_cast<float>(n / 2);
    if (n % 2 == 0) x0 += 35;
    if (index < 5) return {x0 + 70.0f * static_cast<float>(index), 118};
    return {x0 + 70.0f * static_cast<float>(index - 5), 48};
}

kf::Ref<kf::Node> makeRewardPicture(int id, int amount, bool withAmount)
{
    RewardKind kind = rewardKind(id);
    const char* frameFile = "juanzhou.png";
    const char* innerFormat = nullptr;
    switch (kind) {
        case RewardKind::Coins:
            frameFile = "coin2.png";
            break;
        case RewardKind::Crystals:
            frameFile = "crystal2.png";
            break;
        case RewardKind::Attribute:
            innerFormat = "attribute%d.png";
            break;
        case RewardKind::Spell:
            innerFormat = "magic%d.png";
            break;
        case RewardKind::CastleSkill:
            innerFormat = "castleSkill%d.png";
            break;
        case RewardKind::HeroCard:
            frameFile = "frame_blu.png";
            innerFormat = "heroS%d.png";
            break;
        case RewardKind::Unknown:
            break;
    }
    kf::Ref<kf::Sprite> frame = kf::Sprite::create(frameFile);
    kf::Size fs = frame->getContentSize();
    if (kind == RewardKind::Coins || kind == RewardKind::Crystals) {
        if (!withAmount) return frame;
        kf::Ref<kf::LabelBMFont> figure = kf::LabelBMFont::create(std::to_string(amount), "num1.fnt");
        figure->setScale(0.8f);
        figure->setPosition(fs.width / 2, 8);
        frame->addChild(figure);
    } else if (innerFormat) {
        char name[32];
        // The pictures count from 1 within each hundred: id 203 gives castleSkill4.png.
        std::snprintf(name, sizeof name, innerFormat, id % 100 + 1);
        kf::Ref<kf::Sprite> inner = kf::Sprite::create(name);
        if (kind == RewardKind::HeroCard) {
            inner->setPosition(26, 26);
            kf::Ref<kf::Sprite> badge = kf::Sprite::create("soulstone_ico.png");
            badge->setScale(0.4f);
            badge->setPosition(13, 39);
            frame->addChild(badge);
        } else {
            inner->setScale(0.6f);
            inner->setPosition(35, 40);
        }
        // The negative order draws the item behind its frame.
        frame->addChild(inner, -1);
    }
    return frame;
}
