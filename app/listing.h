// The library listing ("L") and the usage text ("?" or no parameter).
#pragma once
#include <cstdint>

#include "platform/counted_text.h"

// The titles of the library in two columns, page by page with a prompt that
// waits for Enter.
void ListLibrary();
// The nineteen lines of the usage text.
void ShowUsage();
// n copies of c; the empty text when n < 1. Callers pass counts below 255.
[[nodiscard]] CountedText RepeatChar(uint8_t c, int16_t n);
