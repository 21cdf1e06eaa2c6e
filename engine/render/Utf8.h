#pragma once
// UTF-8 decoding shared by the text labels.
#include <cstdint>
#include <string>

namespace kf {

// Decodes the character at s[i] and advances i past it; a malformed or cut
// sequence yields -1 (i still advances).
inline int32_t decodeUtf8(const std::string& s, size_t& i)
{
    auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    int extra = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0) return -1;
    int32_t cp = b & (0x3f >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) return -1;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3f);
    }
    return cp;
}

}  // namespace kf
