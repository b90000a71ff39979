// Reads a short text (at most three characters in this system) as a signed
// whole number: leading blanks, an optional sign, decimal digits or "$" and
// hexadecimal digits, and nothing after them.
#pragma once
#include <cstdint>

#include "text/counted_text.h"

struct NumberResult {
    int32_t value;  // 0 when not ok
    bool ok;
};

[[nodiscard]] NumberResult TextToNumber(const CountedText& text);
