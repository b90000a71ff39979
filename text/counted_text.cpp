/*
 * Implements CountedText over a fixed byte array with a one-byte length, converting the 1-based
 * positions of the text operations to the view's 0-based offsets. MakeText, Join and Cut all limit
 * their results to 255 characters. Part and Find build on View, and Join cuts its first text
 * before appending.
 */
#include "text/counted_text.h"

#include <algorithm>
#include <cstring>

uint8_t CountedText::At(int position) const
{
    if (position < 1 || position > length) return 0;
    return chars[position - 1];
}

std::string_view CountedText::View() const { return {reinterpret_cast<const char*>(chars.data()), length}; }

CountedText MakeText(std::string_view s)
{
    CountedText text;
    text.length = static_cast<uint8_t>(std::min<size_t>(s.size(), CountedText::Capacity));
    if (text.length > 0) std::memcpy(text.chars.data(), s.data(), text.length);
    return text;
}

std::string ToString(const CountedText& text) { return std::string(text.View()); }

CountedText Part(const CountedText& text, int start, int count)
{
    if (start < 1) start = 1;
    if (start > text.length || count < 1) return {};
    // The characters from start to the end: in "hello" from 4 there are 5-4+1 = 2, so a count of
    // 99 gives "lo".
    const int available = text.length - start + 1;
    return MakeText(text.View().substr(start - 1, std::min(count, available)));
}

int Find(const CountedText& needle, const CountedText& text)
{
    if (needle.length == 0) return 0;
    const size_t at = text.View().find(needle.View());
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

CountedText Join(const CountedText& a, std::string_view b, int capacity)
{
    // Clamping first keeps room from going negative. a is cut to the capacity, and b fills what is
    // left: "abc" and "def" at 4 leave room 1, giving "abcd".
    capacity = std::clamp(capacity, 0, CountedText::Capacity);
    CountedText joined = Cut(a, capacity);
    const size_t room = static_cast<size_t>(capacity - joined.length);
    const size_t taken = std::min(room, b.size());
    if (taken > 0) std::memcpy(joined.chars.data() + joined.length, b.data(), taken);
    joined.length = static_cast<uint8_t>(joined.length + taken);
    return joined;
}

CountedText Join(const CountedText& a, const CountedText& b, int capacity) { return Join(a, b.View(), capacity); }

CountedText Cut(const CountedText& text, int capacity)
{
    CountedText cut = text;
    // Only the length changes; bytes past it stay in chars, but View and == ignore them.
    cut.length = static_cast<uint8_t>(std::clamp<int>(text.length, 0, std::max(capacity, 0)));
    return cut;
}

bool operator==(const CountedText& a, const CountedText& b) { return a.View() == b.View(); }
