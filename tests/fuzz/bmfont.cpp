// Bitmap-font files: any text parses without a crash; a font it accepts has
// a page, and a label lays any text out in it without a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "QuietLog.h"
#include "engine/render/LabelBMFont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceLogOnce();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    kf::BMFont font = kf::parseBMFont(text, "fuzz.fnt");
    if (!font.ok) return 0;
    if (font.pages.empty()) __builtin_trap();
    std::map<int, kf::Ref<kf::Texture>> pages;
    for (const auto& [id, file] : font.pages) pages[id] = kf::TextureCache::makePlaceholder(file);
    kf::LabelBMFont::addFont("fuzz.fnt", std::move(font), std::move(pages));
    kf::Ref<kf::LabelBMFont> label = kf::LabelBMFont::create("0123\n4567 x", "fuzz.fnt");
    if (!label) __builtin_trap();
    return 0;
}
