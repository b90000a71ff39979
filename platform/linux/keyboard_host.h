// The keyboard's side doors for the console and the signal handling.
#pragma once
#include <string_view>

// Bytes that arrived before the keyboard read them itself (typed while the
// console asked the terminal for its cursor); they are decoded first.
void KeyboardPushBytes(std::string_view bytes);
// Empties the keyboard buffer (Ctrl-Break does).
void KeyboardFlush();
