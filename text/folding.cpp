/*
 * Folds code page 437 text for title comparison: ASCII small letters become capitals, and each
 * code in Accented's first column becomes its partner in the second.
 */
#include "text/folding.h"

#include <array>

namespace {
// Code page 437 letters and what they fold to; every other code is unchanged.
constexpr std::array<std::array<uint8_t, 2>, 25> Accented = {{
    {132, 142}, {134, 143}, {148, 153}, {145, 146}, {130, 144}, {129, 154}, {135, 128}, {164, 165}, {131, 'A'},
    {133, 'A'}, {160, 'A'}, {136, 'E'}, {137, 'E'}, {138, 'E'}, {139, 'I'}, {140, 'I'}, {141, 'I'}, {161, 'I'},
    {147, 'O'}, {149, 'O'}, {162, 'O'}, {150, 'U'}, {151, 'U'}, {163, 'U'}, {152, 'Y'},
}};
}  // namespace

uint8_t FoldChar(uint8_t c)
{
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
    // The first match wins. Unlisted codes, such as digits and blanks, return unchanged.
    for (const auto& [from, to] : Accented)
        if (c == from) return to;
    return c;
}

CountedText FoldText(const CountedText& text)
{
    CountedText folded = text;
    // Folds chars[0..length-1] of a copy and leaves length as it was.
    for (int i = 0; i < folded.length; ++i) folded.chars[i] = FoldChar(folded.chars[i]);
    return folded;
}
