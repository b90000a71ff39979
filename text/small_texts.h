// Small texts built from a character or a number: fills, padding, decimals.
#pragma once
#include <cstdint>

#include "text/counted_text.h"

// n copies of c; the empty text when n < 1. Callers pass counts below 255.
[[nodiscard]] CountedText RepeatChar(uint8_t c, int16_t n);
// Shortest decimal text, with "-" when negative.
[[nodiscard]] CountedText NumberToText(int32_t n);
// The text with fill characters on its left up to width; never cut.
[[nodiscard]] CountedText LeftPad(const CountedText& text, uint8_t fill, uint8_t width);
