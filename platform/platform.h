// Everything the system asks of its host: console, keyboard, mouse, speaker,
// clock, environment, files and dynamic loading. The Linux host implements it
// under platform/linux/, the unit tests' virtual machine in tests/; CMake links
// exactly one of them. Texts are code page 437 on this side of the interface.
#pragma once
#include <cstddef>
#include <cstdint>

#include "text/counted_text.h"

// ---- Start and end -------------------------------------------------------

// Makes sure descriptors 0..2 are open, then keeps the command line for
// ArgumentCount/ArgumentText; called by main only, before anything else.
void PlatformAttach(int argc, char** argv);
// Console start-up: detects the display, takes the keyboard raw, hooks Ctrl-C
// (and the signals that end a run), switches the speaker off.
void ConsoleStart();
// Mouse start-up: asks for pointer reports when there is a terminal.
void MouseStart();
// Ends the run: runs the exit-hook chain, gives the host back everything as it
// was found (terminal modes, screen, sound output), exits with the code.
[[noreturn]] void EndProgram(int exitCode);

// ---- Command line --------------------------------------------------------

// Parameters as DOS splits its command tail: all arguments joined by blanks,
// split at every character of code 32 and below.
[[nodiscard]] int ArgumentCount();
[[nodiscard]] CountedText ArgumentText(int index);  // 1..ArgumentCount()

// ---- Screen --------------------------------------------------------------

struct TextWindow {
    uint8_t left, top, right, bottom;  // 1-based, inclusive, absolute
};
struct CursorState {
    uint16_t position;  // column in the low byte, row in the high byte, 1-based
    uint16_t shape;     // start scan line high byte, end scan line low byte
};
// Light grey on black: the attribute of a screen nobody has coloured.
inline constexpr uint8_t DefaultAttribute = 0x07;
// Start scan line bit 5 set: the BIOS shows no cursor.
inline constexpr uint16_t HiddenCursorShape = 0x2000;

[[nodiscard]] int ScreenColumns();    // 80 for a plain stream
[[nodiscard]] int ScreenRows();       // taken at start-up
[[nodiscard]] bool TextModeActive();  // false for a plain stream
[[nodiscard]] uint8_t TextAttribute();
void SetTextAttribute(uint8_t attribute);

// Writes at the cursor inside the window: 13 to the window's first column,
// 10 one row down, scrolling at the bottom.
void ConsoleWrite(const CountedText& text);
void ClearToLineEnd();
[[nodiscard]] TextWindow QueryTextWindow();
void SetTextWindow(TextWindow window);  // ignored when out of order or off the screen; homes the cursor
void ClearTextWindow();
[[nodiscard]] CursorState QueryCursor();
void PlaceCursor(CursorState cursor);  // shape first, then position
void HideTextCursor();
// Copies the cells of a rectangle (character, attribute; row by row) into a new
// heap block; nullptr, without allocating, when there is no room.
[[nodiscard]] uint8_t* SaveScreenRect(TextWindow rect);
// Copies a block from SaveScreenRect back to the same rectangle and frees it.
void RestoreScreenRect(TextWindow rect, uint8_t* block);
[[nodiscard]] uint8_t ReadScreenAttr(int row, int column);
// Writes straight to the cells at an absolute place: the cursor does not move.
void PutScreenText(int row, int column, const CountedText& text, uint8_t attribute);

// ---- Keyboard and mouse --------------------------------------------------

// A keystroke waits, or the scan code of an extended key is pending.
[[nodiscard]] bool KeyWaiting();
// One code: a character key's code page 437 code; an extended key gives 0 and
// leaves its scan code pending. Waits when nothing is waiting.
[[nodiscard]] uint8_t ReadKeyChar();
// Waits for one whole keystroke (an extended key included) and returns its
// code: the character code, or the scan code shifted into the high byte.
uint16_t TakeKeyOrButton();
// Standard input is not a terminal and has reached its end: no key will come.
[[nodiscard]] bool InputEnded();
// Sleeps until input may be waiting, at most maxMs: the waiting loops call it
// between their polls so that they do not spin.
void AwaitInput(uint16_t maxMs);

[[nodiscard]] bool MousePresent();
[[nodiscard]] bool MousePointerShown();
void ShowMousePointer();
void HideMousePointer();
[[nodiscard]] int MousePointerColumn();  // 1-based text cell
[[nodiscard]] int MousePointerRow();

// ---- Speaker and time ----------------------------------------------------

void SpeakerOn(uint16_t hz);  // 18 Hz and below: silence
void SpeakerOff();
// The speaker's sound output starts getting ready now (on the Linux host:
// the sound server's connection, on a thread of its own), so that the first
// tone need not wait for it.
void SpeakerPrepare();
void DelayMs(uint16_t ms);  // 0 returns at once

struct DosTime {
    uint8_t hours, minutes, seconds, hundredths;  // local wall-clock time
};
[[nodiscard]] DosTime TimeOfDay();

// ---- Environment, files, modules -----------------------------------------

// The variable's value, or the empty text when it is not set.
[[nodiscard]] CountedText EnvironmentValue(const char* name);
// The path names an existing regular file.
[[nodiscard]] bool FileFound(const CountedText& path);
// Makes an empty file for writing (an existing one is emptied); -1 on failure.
[[nodiscard]] int FileCreate(const CountedText& path);
// Writes the bytes at a place in a file from FileCreate (it grows as needed);
// false when they were not all written.
[[nodiscard]] bool FileWriteAt(int handle, uint32_t offset, const uint8_t* bytes, size_t count);
void FileClose(int handle);

// The driver entry every driver module exports.
using MidiDriverEntryFn = uint16_t (*)(uint16_t function, uintptr_t ax, uintptr_t dx, uintptr_t cx);
// Loads the file as a shared object; nullptr when it is none or lacks
// MidiDriverEntry. The entry is written to *entry.
[[nodiscard]] void* ModuleOpen(const CountedText& path, MidiDriverEntryFn* entry);
void ModuleClose(void* module);
