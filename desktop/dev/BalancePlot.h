#pragma once
// The balance report's picture (drawn with cairo): castle hit points left
// per stage as lines (the first campaign bold, the others thin) on the left
// axis, tries per stage as bars (the first campaign; a tick marks the most
// any campaign needed) on the right axis, with the targets drawn in: the
// 3-try line and the 80 % mark of the opening stages.
#include <string>
#include <vector>

namespace dev {

struct StageRow;

struct PlotSetup {
    std::string title;
    int firstStage = 1, lastStage = 60;
    int width = 1100, height = 560;
};

// Writes the PNG; false when it cannot be written.
bool writeBalancePlot(const std::vector<StageRow>& rows, const PlotSetup& setup, const std::string& path);

}  // namespace dev
