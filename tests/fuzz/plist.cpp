// Fuzz target: the ".plist" frame-atlas parser must take any bytes without
// crashing, and either reject them (no frames) or give frames with
// non-negative rectangles and sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "QuietLog.h"
#include "engine/render/SpriteFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceLogOnce();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    kf::AtlasInfo info = kf::parseFrameAtlas(text, "fuzz.plist");
    if (!info.ok && !info.frames.empty()) std::abort();
    for (const kf::AtlasFrameInfo& f : info.frames)
        if (f.rect.size.width < 0 || f.rect.size.height < 0 || f.sourceSize.width < 0 || f.sourceSize.height < 0 ||
            f.name.empty())
            std::abort();
    return 0;
}
