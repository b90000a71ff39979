/*
 * Converts between code page 437 bytes, Unicode code points and UTF-8. Bytes below 128 map to
 * themselves, and the upper half goes through the UpperHalf table, which the reverse direction
 * searches linearly. Utf8ToCp437 walks its input with DecodeUtf8 one character per step and maps
 * each code point back to a single byte, so its output never has more bytes than its input.
 */
#include "text/cp437.h"

#include <array>

namespace {
// Code points of 128..255, from the IBM PC character set.
// clang-format off
constexpr std::array<uint16_t, 128> UpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,};
// clang-format on
constexpr uint32_t Replacement = 0xFFFD;

// Writes one to three bytes only. Every value reaching it comes from Cp437ToUnicode and lies below
// 0x10000, so no four-byte form is needed. Example: 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 =
// 0xA9.
void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
}  // namespace

uint32_t Cp437ToUnicode(uint8_t code) { return code < 128 ? code : UpperHalf[code - 128]; }

uint8_t UnicodeToCp437(uint32_t codePoint)
{
    if (codePoint < 128) return static_cast<uint8_t>(codePoint);
    // Returns the first table position that holds the code point. The result '?' also comes back
    // for the question mark itself, so a caller cannot tell the two cases apart from the result
    // alone.
    for (size_t i = 0; i < UpperHalf.size(); ++i)
        if (UpperHalf[i] == codePoint) return static_cast<uint8_t>(128 + i);
    return '?';
}

std::string Cp437ToUtf8(std::string_view cp437)
{
    std::string out;
    // The reservation is only an estimate: three-byte characters make the string grow past it.
    out.reserve(cp437.size() * 2);
    for (const char c : cp437) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(c)));
    return out;
}

size_t DecodeUtf8(std::string_view s, uint32_t& codePoint)
{
    if (s.empty()) return 0;
    const auto b0 = static_cast<uint8_t>(s[0]);
    size_t extra = 0;
    uint32_t c = 0;
    uint32_t minimum = 0;
    if (b0 < 0x80) {
        codePoint = b0;
        return 1;
    }
    // Example: E2 82 AC takes the three-byte branch with c = 0x2, then (0x2<<6)|0x02 = 0x82 and
    // (0x82<<6)|0x2C = 0x20AC, which is at least 0x800, so 3 is returned.
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        c = b0 & 0x1F;
        minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        c = b0 & 0x0F;
        minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        c = b0 & 0x07;
        minimum = 0x10000;
    } else {
        codePoint = Replacement;
        return 1;
    }
    if (s.size() <= extra) {
        codePoint = Replacement;
        return 1;
    }
    for (size_t i = 1; i <= extra; ++i) {
        const auto b = static_cast<uint8_t>(s[i]);
        if ((b & 0xC0) != 0x80) {
            codePoint = Replacement;
            return 1;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms, values past 0x10FFFF and surrogates still consume the whole sequence, while
    // a bad lead or continuation byte consumes one byte. Example: C0 80 decodes to 0, which is
    // below the minimum 0x80, so the result is U+FFFD and 2.
    codePoint = (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) ? Replacement : c;
    return extra + 1;
}

std::string Utf8ToCp437(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        uint32_t c = 0;
        // DecodeUtf8 takes at least one byte from a non-empty view, so the loop always advances.
        const size_t taken = DecodeUtf8(utf8, c);
        out += static_cast<char>(UnicodeToCp437(c));
        utf8.remove_prefix(taken);
    }
    return out;
}
