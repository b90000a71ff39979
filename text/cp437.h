// Code page 437, the character set of every text inside the system.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Unicode code point of a code page 437 byte; bytes below 128 are ASCII
// (control characters stay control characters).
[[nodiscard]] uint32_t Cp437ToUnicode(uint8_t code);
// The code page 437 byte for a code point; '?' when it has none.
[[nodiscard]] uint8_t UnicodeToCp437(uint32_t codePoint);

[[nodiscard]] std::string Cp437ToUtf8(std::string_view cp437);
// Invalid UTF-8 and characters without a code page 437 form become '?'.
[[nodiscard]] std::string Utf8ToCp437(std::string_view utf8);

// Decodes one UTF-8 character from the front of s; returns the bytes taken
// (0 when s is empty). An invalid sequence takes one byte and gives U+FFFD.
size_t DecodeUtf8(std::string_view s, uint32_t& codePoint);
