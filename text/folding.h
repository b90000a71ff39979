// Upper-casing with the accents of code page 437 folded, for the notation
// and for every title comparison.
#pragma once
#include <cstdint>

#include "text/counted_text.h"

[[nodiscard]] uint8_t FoldChar(uint8_t c);
[[nodiscard]] CountedText FoldText(const CountedText& text);  // same length
