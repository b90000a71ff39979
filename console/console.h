// The console operations through which all text is written and all keys read.
// The idle monitor lives inside them: every input test that finds nothing is
// an idle poll, and output is dropped while the screen is blanked.
#pragma once
#include <cstdint>

#include "text/counted_text.h"

// Longest sleep of a waiting loop between two polls, in ms: bounds how late
// the clock and the blanker may act.
inline constexpr uint16_t IdlePollIntervalMs = 100;

void WriteText(const CountedText& text);
void WriteLine(const CountedText& text);  // the text, then CR LF
// A key waits; does not wait, consumes nothing (but a key that wakes a
// blanked screen, which it swallows).
[[nodiscard]] bool KeyOrButtonPressed();
// Waits for a key and returns its code; an extended key gives 0, and its scan
// code at the next call. 13 at once when input has ended and none will come.
[[nodiscard]] uint8_t WaitKeyOrButton();
