// The console's record of a text screen: cells (character, attribute), the
// text window, the cursor and the current attribute, changed exactly as PC
// console output changes video memory. The host console keeps one to answer
// reads of the screen; the unit tests' platform keeps one as the screen itself.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

struct ScreenCell {
    uint8_t character = ' ';
    uint8_t attribute = DefaultAttribute;
};

struct ScreenModel {
    int columns = 80;
    int rows = 25;
    uint8_t attribute = DefaultAttribute;
    TextWindow window{1, 1, 80, 25};
    int cursorColumn = 1;  // absolute, 1-based
    int cursorRow = 1;
    uint16_t cursorShape = 0x0607;
    bool cursorHidden = false;
    std::vector<ScreenCell> cells;
};

// A screen of the given size, blank in the attribute, window the whole screen.
void ScreenReset(ScreenModel& screen, int columns, int rows, uint8_t attribute);
// The checks of every screen operation that takes a place: a cell on the
// screen, a rectangle inside it with its corners in order, the whole screen.
[[nodiscard]] bool ScreenCellValid(const ScreenModel& screen, int row, int column);
[[nodiscard]] bool ScreenRectValid(const ScreenModel& screen, TextWindow rect);
[[nodiscard]] bool ScreenRectWhole(const ScreenModel& screen, TextWindow rect);
// Only at a valid cell.
[[nodiscard]] ScreenCell& ScreenCellAt(ScreenModel& screen, int row, int column);
[[nodiscard]] const ScreenCell& ScreenCellAt(const ScreenModel& screen, int row, int column);

// Console output of code page 437 bytes at the cursor; returns the number of
// rows the window scrolled.
int ScreenWrite(ScreenModel& screen, std::string_view text);
void ScreenClearToLineEnd(ScreenModel& screen);
[[nodiscard]] bool ScreenSetWindow(ScreenModel& screen, TextWindow window);  // false: ignored
void ScreenClearWindow(ScreenModel& screen);
void ScreenPut(ScreenModel& screen, int row, int column, std::string_view text, uint8_t attribute);
// Cells of a rectangle, two bytes each, row by row.
void ScreenCopyOut(const ScreenModel& screen, TextWindow rect, uint8_t* block);
void ScreenCopyIn(ScreenModel& screen, TextWindow rect, const uint8_t* block);
// One row's characters, trailing blanks removed (for tests and diagnostics).
[[nodiscard]] std::string ScreenRowText(const ScreenModel& screen, int row);
