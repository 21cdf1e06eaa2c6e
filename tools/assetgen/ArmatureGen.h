#pragma once
// Skeletal armatures for the nine monster kinds and the castle's repair
// worker: part pictures (packed into the armature's own frame atlas) and the
// ".ExportJson" document in the subset engine/media/ArmatureData.h reads.
#include <string>
#include <vector>

#include "Manifest.h"
#include "Output.h"

namespace assetgen {

struct ArmatureResult {
    std::string json;
    std::string plistName, textureName;  // the atlas the document names
    std::vector<AtlasFrame> parts;
};
ArmatureResult makeArmature(const Entry& e);
// The head of monster kind 1..9 fitted into the box (x, y, w, h); the
// opening cartoon shows the horde with it.
void drawMonsterHead(cairo_t* cr, int kind, double x, double y, double w, double h);

}  // namespace assetgen
