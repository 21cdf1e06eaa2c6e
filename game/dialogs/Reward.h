#pragma once
// The reward vocabulary that the chest draw, the roulette and the sign-in
// share: reward ids, the chest pool, how a reward enters the game state, and
// where the chests of a draw stand.
//
// Reward ids are the bag's item ids: 0-99 attribute scroll, 100-199 spell
// scroll, 200-299 castle-skill scroll, 400-499 hero card, 1000 coins,
// 1001 crystals.
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/scene/Node.h"

class Data;

constexpr int kRewardCoins = 1000;
constexpr int kRewardCrystals = 1001;

enum class RewardKind { Attribute, Spell, CastleSkill, HeroCard, Coins, Crystals, Unknown };
RewardKind rewardKind(int id);

// The ids a plain chest can give: 0-4, 100-109, 200-204, 400 to 399 + heroRows,
// 1000, 1001 (22 + heroRows entries).
std::vector<int> makeDrawPool(int heroRows);

// The chest's reward id: one draw from the pool; a hero chest then draws its
// card from the hero rows. Consumes lrand48 exactly like that (two values for
// a hero chest). An empty pool gives coins; without hero rows a hero chest
// keeps its pool reward.
int drawChestReward(const std::vector<int>& pool, bool heroChest, int heroRows);

// The amount of a drawn reward: 1000-5000 coins, 2-50 crystals (one lrand48
// value each), one of anything else (no draw).
int drawRewardAmount(int id);

// The bag rule: the first slot, in slot order, that holds this id (count + 1)
// or is empty, id -1 (it becomes (id, 1)). False when no slot qualifies: the
// item is lost. Slots shorter than two ints are skipped.
bool putIntoBag(std::vector<std::vector<int>>& bag, int id);

// Grants a reward to the game state: coins and crystals add the amount, any
// other id puts one item into the bag. Saves nothing.
void grantReward(Data& data, int id, int amount);

// Where chest `index` of a draw of `count` chests stands in its row, in window
// coordinates: up to five on the upper row (y 118), the rest below (y 48),
// both rows starting at the same x and 70 apart.
kf::Vec2 drawChestPosition(int index, int count, float winWidth);

// The reward's picture as the draw and the roulette show it: the frame
// picture ("coin2.png", "crystal2.png", "juanzhou.png" for scrolls,
// "frame_blu.png" for hero cards) with the amount in "num1.fnt" for coins and
// crystals, or the inner picture behind the frame for items (hero cards add
// the soul-stone badge). Without withAmount coins and crystals show the
// frame picture only (the sign-in calendar writes the amount beside it).
kf::Ref<kf::Node> makeRewardPicture(int id, int amount, bool withAmount = true);
