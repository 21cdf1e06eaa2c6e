// Sound files: the framing check walks any bytes without reading past them
// (AddressSanitizer watches) and gives an answer for each.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/media/Audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The bytes are copied to a buffer of exactly their size, so a read one
    // past the end is caught.
    std::string copy(reinterpret_cast<const char*>(data), size);
    std::string problem = kf::soundFileProblem(std::string_view(copy.data(), copy.size()));
    if (problem.size() > 200) __builtin_trap();
    return 0;
}
