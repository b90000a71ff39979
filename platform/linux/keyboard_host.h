// The keyboard's side doors for the console, the clock and the signal handling.
#pragma once
#include <cstdint>
#include <string_view>

// Bytes that arrived before the keyboard read them itself (typed while the
// console asked the terminal for its cursor); they are decoded first.
void KeyboardPushBytes(std::string_view bytes);
// Empties the keyboard buffer (Ctrl-Break does).
void KeyboardFlush();
// Sleeps until the monotonic clock reaches deadlineNs, taking in what standard
// input sends meanwhile, so that every byte is stamped when it arrives; false
// when a signal woke it first.
[[nodiscard]] bool SleepTakingInput(int64_t deadlineNs);
