// The terminal device under the console, keyboard and mouse: which standard
// streams are terminals, the modes taken at start-up, the bytes sent to the
// screen, and giving everything back at the end.
#pragma once
#include <string_view>

// Start-up: makes sure descriptors 0..2 are open, notes which streams are
// terminals, takes standard input raw (no echo, Ctrl-C still a signal).
void TerminalStart();
[[nodiscard]] bool TerminalOutput();  // standard output is a terminal
[[nodiscard]] bool TerminalInput();   // standard input is a terminal

struct TerminalSize {
    int columns, rows;  // cells; 80 x 25 when the terminal does not say
};
[[nodiscard]] TerminalSize TerminalWindowSize();
// The cursor's 1-based place as the terminal reports it; false when it does not
// answer within 100 ms. Keys typed meanwhile go to the keyboard buffer.
[[nodiscard]] bool TerminalCursorPlace(int& row, int& column);

// Milliseconds of the monotonic clock, for the short waits of the input.
[[nodiscard]] long long MonotonicMs();

// Writes all the bytes to standard output (the screen, or the plain stream);
// dropped when that fails.
void TerminalSend(std::string_view bytes);
// Modes the end of the run must undo; each call sends its escape sequence.
void TerminalAlternateScreen(bool on);
void TerminalScrollRegion(int top, int bottom, int rows);  // 1-based rows; whole screen resets it
void TerminalMouseReporting(bool on);

// Puts the terminal back as it was found: main screen, scroll region, colours,
// mouse reporting off, cursor visible, line discipline. Idempotent and safe in
// a signal handler; settle waits (at most 100 ms) for the terminal to confirm
// that no more mouse reports are coming, so none leaks to the next program.
void TerminalGiveBack(bool settle);
