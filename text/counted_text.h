// CountedText: up to 255 code page 437 characters with an explicit length.
// Positions count from 1, as every text operation of the system does.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct CountedText {
    static constexpr int Capacity = 255;
    uint8_t length = 0;
    // One spare byte past the capacity, so the text can be zero-terminated in place.
    std::array<uint8_t, Capacity + 1> chars{};

    // Character at 1-based position; 0 outside 1..length.
    [[nodiscard]] uint8_t At(int position) const;
    [[nodiscard]] std::string_view View() const;
    [[nodiscard]] bool Empty() const { return length == 0; }
};

// The bytes of s (code page 437), cut at the capacity.
[[nodiscard]] CountedText MakeText(std::string_view s);
[[nodiscard]] std::string ToString(const CountedText& text);

// Characters from position start on, at most count of them; a start below 1
// counts as 1, a start past the end or a count below 1 gives the empty text.
[[nodiscard]] CountedText Part(const CountedText& text, int start, int count);
// Position of the first occurrence of needle in text, or 0 (also for an empty needle).
[[nodiscard]] int Find(const CountedText& needle, const CountedText& text);
// a followed by b, cut at capacity characters (at most 255).
[[nodiscard]] CountedText Join(const CountedText& a, const CountedText& b, int capacity = CountedText::Capacity);
[[nodiscard]] CountedText Join(const CountedText& a, std::string_view b, int capacity = CountedText::Capacity);
// The text cut to at most capacity characters.
[[nodiscard]] CountedText Cut(const CountedText& text, int capacity);

bool operator==(const CountedText& a, const CountedText& b);
