// The bytes that show a PC console's cells on an ANSI terminal.
#pragma once
#include <cstdint>
#include <string>

// Attribute 7 is the terminal's own default colours (SGR 0); others: low nibble
// foreground, bits 4..6 background, in the 16 ANSI colours; the blink bit is ignored.
void AppendAttribute(std::string& out, uint8_t attribute);
void AppendCursorTo(std::string& out, int row, int column);  // 1-based, absolute on the screen
// A terminal taller than the largest screen shows the screen on its bottom
// rows: cursor positions are moved down by this many rows.
void SetScreenRowOffset(int rows);
[[nodiscard]] int ScreenRowOffset();
// The character's PC glyph in UTF-8 (control codes show as the PC shows them).
void AppendGlyph(std::string& out, uint8_t code);
