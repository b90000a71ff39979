// Selection: what a command text asks to play first.
#pragma once
#include <cstdint>

#include "text/counted_text.h"

// How many characters of the command text the title search compares.
inline constexpr int TitleKeyLength = 5;

// Cuts off a MIDI clause, handles the special forms ("L", "?", "-", "+") and
// otherwise looks the text up among the song titles. On return text is what
// to play first, CurrentLine is set when that is a library line, titleLine is
// the title line the text named (0: none) and randomLine is 0.
void SelectStart(bool showText, CountedText& text, uint16_t& titleLine, uint16_t& randomLine);

// The title of a library line: the characters between its first two double
// quotes; false when the line holds fewer than two.
[[nodiscard]] bool LineTitle(const CountedText& line, CountedText& title);
