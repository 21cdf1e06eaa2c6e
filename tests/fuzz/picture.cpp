// Picture files: any bytes are refused with a log line or decoded, and only
// a picture whose header gives a size within the bound is ever decoded, so a
// few bytes cannot claim gigabytes of pixels (libFuzzer's memory limit
// catches a decoder that allocates what a header claims).
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "QuietLog.h"
#include "engine/render/Texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceLogOnce();
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::optional<kf::PictureSize> header = kf::pictureSizeFromHeader(bytes);
    kf::Ref<kf::Texture> t = kf::Texture::createWithFileData(bytes, "fuzz");
    if (!t) return 0;
    if (!header) __builtin_trap();  // decoded without a size from its header
    if (t->getPixelsWide() > kf::kMaxPictureSide || t->getPixelsHigh() > kf::kMaxPictureSide)
        __builtin_trap();
    (void)t->isOpaque();
    return 0;
}
