#pragma once
// `keepfire --grant coins=N,crystals=N,item=ID:COUNT[,...]` (development): adds
// currencies and bag items to the save before the first scene opens, for
// trying purchases.
#include <string>
#include <utility>
#include <vector>

class Data;

namespace dev {

struct Grant {
    long long coins = 0;
    long long crystals = 0;
    std::vector<std::pair<int, int>> items;  // bag id, count
};

// The flag's value: comma-separated coins=N, crystals=N and item=ID:COUNT in
// any order, each as often as wanted (amounts add up). N from 0; ID a bag
// item id from 0 to 999; COUNT from 1 to 100000. False, with `error` saying
// what is wrong, for anything else (an empty value, an unknown key, a number
// that is not a plain decimal or out of range).
bool parseGrant(const std::string& text, Grant& out, std::string& error);

// Adds the grant to the game state: the currencies, then each item into the
// bag by the bag rule (the slot holding that id, else the first empty one).
// False, with `error` set and the game state unchanged, when a currency would
// pass the largest int or the bag has no room. Saves nothing.
bool applyGrant(const Grant& grant, Data& data, std::string& error);

}  // namespace dev
