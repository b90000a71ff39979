// The terminal device under the console, keyboard and mouse: which standard
// streams are terminals, the modes taken at start-up, the bytes sent to the
// screen, and giving everything back at the end.
#pragma once
#include <string_view>

// Opens /dev/null on any of descriptors 0..2 that is closed; before anything
// else opens a file.
void SecureStandardDescriptors();
// Start-up: notes which streams are terminals of this job, and takes standard
// input raw (no echo, Ctrl-C still a signal) when both are: a job in the
// background, or one whose output goes elsewhere, leaves the modes alone.
void TerminalStart();
[[nodiscard]] bool TerminalOutput();  // standard output is a terminal, this job's
[[nodiscard]] bool TerminalInput();   // standard input is a terminal, this job's
// Standard input is a terminal another job has (or the shell, while the run is
// stopped): reading it would stop the run (SIGTTIN), so it is not read.
[[nodiscard]] bool TerminalInputAway();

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
// dropped when that fails, or while the run is suspended.
void TerminalSend(std::string_view bytes);
// The errno of the first write to standard output that failed; 0 for none.
[[nodiscard]] int TerminalWriteError();
// Modes the end of the run must undo; each call sends its escape sequence.
void TerminalAlternateScreen(bool on);
void TerminalScrollRegion(int top, int bottom, int rows);  // 1-based rows; whole screen resets it
void TerminalMouseReporting(bool on);

// Puts the terminal back as it was found: main screen, scroll region, colours,
// mouse reporting off, cursor visible, line discipline. Idempotent and safe in
// a signal handler; settle waits (at most 100 ms) for the terminal to confirm
// that no more mouse reports are coming, so none leaks to the next program.
void TerminalGiveBack(bool settle);
// For a stop (Ctrl-Z): gives the terminal back as TerminalGiveBack does but
// remembers what to take again. Safe in a signal handler.
void TerminalSuspend();
// After a stop: takes the modes again when the run is continued in the
// foreground; false when there was no stop or the run is in the background.
[[nodiscard]] bool TerminalTakeBack();
