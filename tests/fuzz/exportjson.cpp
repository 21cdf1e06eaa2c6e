// Fuzzes the ".ExportJson" loader: any input is either rejected with a
// message or yields data that posing and sampling can walk safely.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "QuietLog.h"
#include "engine/media/ArmatureData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceLogOnce();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    kf::ExportJsonDocument doc;
    std::string error;
    if (!kf::parseExportJson(text, doc, error)) {
        if (error.empty()) __builtin_trap();  // a rejection always says why
        return 0;
    }
    for (const auto& arm : doc.armatures) {
        if (arm->boneOrder.size() != arm->bones.size()) __builtin_trap();
        // Parents first, as posing relies on.
        std::vector<bool> placed(arm->bones.size(), false);
        for (int i : arm->boneOrder) {
            int p = arm->bones[static_cast<size_t>(i)].parent;
            if (p >= 0 && !placed[static_cast<size_t>(p)]) __builtin_trap();
            placed[static_cast<size_t>(i)] = true;
        }
        for (const auto& mov : arm->movements) {
            for (float f : {0.0f, 0.5f, float(mov.duration) / 3, float(mov.duration)}) {
                for (size_t b = 0; b < arm->bones.size(); ++b) {
                    const auto& bone = arm->bones[b];
                    kf::BoneState s = kf::sampleBone(bone, mov.timelineFor(static_cast<int>(b)), f);
                    if (s.displayIndex < -1 || s.displayIndex >= static_cast<int>(bone.displays.size()))
                        __builtin_trap();
                    (void)s.pose.matrix();
                }
            }
        }
    }
    return 0;
}
