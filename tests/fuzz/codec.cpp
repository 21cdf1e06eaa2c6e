// The codec: splitting and joining are inverse for any text and separator,
// conversions never fail, replacing and cleaning terminate and shrink or grow
// as they should.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/state/iniHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    std::string sep(1, static_cast<char>(data[0]));
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<std::string> pieces;
    iniHelper::split(text, sep, pieces);
    if (iniHelper::vector2string(pieces, sep) != text) __builtin_trap();
    size_t separators = 0;
    for (char c : text) separators += c == sep[0];
    if (pieces.size() != separators + 1) __builtin_trap();

    std::vector<int> numbers;
    iniHelper::split(text, sep, numbers);
    if (numbers.size() != pieces.size()) __builtin_trap();
    for (size_t i = 0; i < pieces.size(); ++i)
        if (numbers[i] != iniHelper::string2int(pieces[i])) __builtin_trap();
    // Decimal text of the ints reads back as the same ints.
    std::vector<int> again;
    iniHelper::split(iniHelper::vector2string(numbers, "|"), "|", again);
    if (again != numbers) __builtin_trap();
    for (const auto& p : pieces) {
        (void)iniHelper::string2float(p);
        (void)iniHelper::string2long(p);
    }

    std::vector<std::string> kept = iniHelper::FixVectorData(pieces);
    for (const auto& k : kept)
        if (!k.empty() && k[0] == '#') __builtin_trap();

    std::string cleaned = iniHelper::fixString(text);
    if (cleaned.size() > text.size() || cleaned.find_first_of("\r\n") != std::string::npos) __builtin_trap();

    if (size > 2) {
        std::string from = text.substr(0, 1 + data[1] % 3);
        std::string to = text.substr(text.size() / 2, data[size - 1] % 4);
        std::string replaced = text;
        iniHelper::string_replace(replaced, from, to);
        if (to.find(from) == std::string::npos && replaced.find(from) != std::string::npos && !from.empty() &&
            from.size() == 1)
            __builtin_trap();  // every one-byte `from` is gone unless `to` brings it back
    }
    return 0;
}
