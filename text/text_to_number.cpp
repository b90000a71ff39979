/*
 * Parses blanks, an optional sign, an optional '$' that selects base 16, then digits that must
 * reach the text's end.
 */
#include "text/text_to_number.h"

namespace {
int DigitValue(uint8_t c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    // Hex letters get 10..15 in any base; the check against the base then rejects them in base 10.
    return value < base ? value : -1;
}
}  // namespace

NumberResult TextToNumber(const CountedText& text)
{
    int position = 1;
    while (text.At(position) == ' ') ++position;
    bool negative = false;
    if (text.At(position) == '+' || text.At(position) == '-') negative = text.At(position++) == '-';
    int base = 10;
    if (text.At(position) == '$') {
        base = 16;
        ++position;
    }
    int32_t value = 0;
    int digits = 0;
    for (; position <= text.length; ++position, ++digits) {
        const int digit = DigitValue(text.At(position), base);
        if (digit < 0) break;
        value = value * base + digit;
    }
    // Example: "-$1F" reads 31 in base 16 and gives {-31, true}, while "12x" stops at 'x' inside
    // the text and fails.
    if (digits == 0 || position <= text.length) return {0, false};
    return {negative ? -value : value, true};
}
