#pragma once
// Picture recipes: each draws one picture of an entry onto a canvas of the
// entry's size. Recipes are registered by name from several files.
#include <functional>
#include <map>
#include <string>

#include "Draw.h"
#include "Manifest.h"

namespace assetgen {

using Recipe = std::function<void(Canvas&, const Entry&)>;
using RecipeTable = std::map<std::string, Recipe>;

void addUiRecipes(RecipeTable& t);
void addBattleRecipes(RecipeTable& t);
void addEffectRecipes(RecipeTable& t);
void addSceneRecipes(RecipeTable& t);
const RecipeTable& recipes();

// Entry parameter helpers shared by the recipe files.
Rgb colorParam(const Entry& e, const std::string& key, const Rgb& def);
// Text parameter with '_' standing for a space.
std::string textParam(const Entry& e, const std::string& key, const std::string& def = {});
Icon iconParam(const Entry& e, const std::string& key, Icon def);
// Heroes: the theme colour and element of hero n (1-based).
Rgb heroColor(int n);
// Draws hero n's head and shoulders fitted into the box (x, y, w, h).
void drawHero(cairo_t* cr, int n, double x, double y, double w, double h, bool background);
// Spell n (1-based row + 1) icon into a square.
void drawSpell(cairo_t* cr, int n, double cx, double cy, double s);

}  // namespace assetgen
