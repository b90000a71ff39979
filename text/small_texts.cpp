/*
 * Builds short counted texts: runs of one character, decimals via std::to_string, and left padding
 * joined from a run and the text.
 */
#include "text/small_texts.h"

#include <algorithm>
#include <string>

CountedText RepeatChar(uint8_t c, int16_t n)
{
    CountedText text;
    // Clamping to 0..Capacity keeps the fill inside chars.
    text.length = static_cast<uint8_t>(std::clamp<int>(n, 0, CountedText::Capacity));
    std::fill_n(text.chars.begin(), text.length, c);
    return text;
}

CountedText NumberToText(int32_t n) { return MakeText(std::to_string(n)); }

CountedText LeftPad(const CountedText& text, uint8_t fill, uint8_t width)
{
    if (text.length >= width) return text;
    return Join(RepeatChar(fill, static_cast<int16_t>(width - text.length)), text);
}
