// The song library: 640 numbered lines of notation holding 49 songs, each
// starting at the line that carries its title in double quotes.
#pragma once
#include <cstdint>

#include "text/counted_text.h"

inline constexpr uint16_t LibraryLineCount = 640;

// Code page 437 text of line n, 1..LibraryLineCount; the empty text otherwise.
[[nodiscard]] CountedText LibraryLine(uint16_t n);
