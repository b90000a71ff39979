/*
 * Keeps a text screen as a row-major vector of cells, with the window and cursor in absolute
 * 1-based places. ScreenReset must run first: it sizes the cells to columns times rows.
 * ScreenCellAt indexes without bounds checks, so places must first pass ScreenCellValid or
 * ScreenRectValid. ScreenWrite and the window functions move the cursor inside the window, while
 * ScreenPut and the copies ignore window and cursor.
 */
#include "platform/screen_model.h"

#include <algorithm>

void ScreenReset(ScreenModel& screen, int columns, int rows, uint8_t attribute)
{
    screen.columns = columns;
    screen.rows = rows;
    screen.attribute = attribute;
    screen.window = {1, 1, static_cast<uint8_t>(columns), static_cast<uint8_t>(rows)};
    screen.cursorColumn = 1;
    screen.cursorRow = 1;
    screen.cells.assign(static_cast<size_t>(columns * rows), ScreenCell{' ', attribute});
}

bool ScreenCellValid(const ScreenModel& screen, int row, int column)
{
    return row >= 1 && row <= screen.rows && column >= 1 && column <= screen.columns;
}

bool ScreenRectValid(const ScreenModel& screen, TextWindow rect)
{
    // Both corners on the screen and in order is enough: every cell between them is then on the
    // screen too.
    return rect.left <= rect.right && rect.top <= rect.bottom && ScreenCellValid(screen, rect.top, rect.left) &&
           ScreenCellValid(screen, rect.bottom, rect.right);
}

bool ScreenRectWhole(const ScreenModel& screen, TextWindow rect)
{
    return rect.left == 1 && rect.top == 1 && rect.right == screen.columns && rect.bottom == screen.rows;
}

ScreenCell& ScreenCellAt(ScreenModel& screen, int row, int column)
{
    // Row-major: on an 80-column screen, row 2, column 3 is index 1 * 80 + 2 = 82.
    return screen.cells[static_cast<size_t>((row - 1) * screen.columns + (column - 1))];
}

const ScreenCell& ScreenCellAt(const ScreenModel& screen, int row, int column)
{
    return screen.cells[static_cast<size_t>((row - 1) * screen.columns + (column - 1))];
}

namespace {
void ScrollWindowUp(ScreenModel& screen)
{
    const TextWindow& w = screen.window;
    // Each row from the window's top to one above its bottom takes the row below, within the
    // window's columns only; the bottom row is then blanked in the current attribute.
    for (int row = w.top; row < w.bottom; ++row)
        for (int column = w.left; column <= w.right; ++column)
            ScreenCellAt(screen, row, column) = ScreenCellAt(screen, row + 1, column);
    for (int column = w.left; column <= w.right; ++column)
        ScreenCellAt(screen, w.bottom, column) = ScreenCell{' ', screen.attribute};
}

// Moves the cursor one row down inside the window; true when the window scrolled.
bool LineFeed(ScreenModel& screen)
{
    // At the window's bottom the cursor stays on that row and the window scrolls instead.
    if (screen.cursorRow < screen.window.bottom) {
        ++screen.cursorRow;
        return false;
    }
    ScrollWindowUp(screen);
    return true;
}
}  // namespace

int ScreenWrite(ScreenModel& screen, std::string_view text)
{
    int scrolled = 0;
    for (const char ch : text) {
        const auto c = static_cast<uint8_t>(ch);
        // 13 and 10 act separately: 13 only returns to the window's left column and 10 only moves
        // down, so a 13 10 pair starts the next line.
        if (c == 13) {
            screen.cursorColumn = screen.window.left;
        } else if (c == 10) {
            scrolled += LineFeed(screen) ? 1 : 0;
        } else {
            ScreenCellAt(screen, screen.cursorRow, screen.cursorColumn) = ScreenCell{c, screen.attribute};
            // The wrap happens as soon as the right column is written. With the window at rows 1
            // to 25 and the cursor in row 25, column 80, one character fills that cell, scrolls
            // the window and returns 1.
            if (++screen.cursorColumn > screen.window.right) {
                screen.cursorColumn = screen.window.left;
                scrolled += LineFeed(screen) ? 1 : 0;
            }
        }
    }
    return scrolled;
}

void ScreenClearToLineEnd(ScreenModel& screen)
{
    for (int column = screen.cursorColumn; column <= screen.window.right; ++column)
        ScreenCellAt(screen, screen.cursorRow, column) = ScreenCell{' ', screen.attribute};
}

bool ScreenSetWindow(ScreenModel& screen, TextWindow window)
{
    if (!ScreenRectValid(screen, window)) return false;
    screen.window = window;
    screen.cursorColumn = window.left;
    screen.cursorRow = window.top;
    return true;
}

void ScreenClearWindow(ScreenModel& screen)
{
    const TextWindow& w = screen.window;
    for (int row = w.top; row <= w.bottom; ++row)
        for (int column = w.left; column <= w.right; ++column)
            ScreenCellAt(screen, row, column) = ScreenCell{' ', screen.attribute};
    screen.cursorColumn = w.left;
    screen.cursorRow = w.top;
}

void ScreenPut(ScreenModel& screen, int row, int column, std::string_view text, uint8_t attribute)
{
    for (const char ch : text) {
        // Stops at the screen's right edge without wrapping.
        if (!ScreenCellValid(screen, row, column)) break;
        ScreenCellAt(screen, row, column++) = ScreenCell{static_cast<uint8_t>(ch), attribute};
    }
}

void ScreenCopyOut(const ScreenModel& screen, TextWindow rect, uint8_t* block)
{
    // The block holds two bytes per cell, character first: a 10 x 3 rectangle takes 60 bytes.
    for (int row = rect.top; row <= rect.bottom; ++row)
        for (int column = rect.left; column <= rect.right; ++column) {
            const ScreenCell& cell = ScreenCellAt(screen, row, column);
            *block++ = cell.character;
            *block++ = cell.attribute;
        }
}

void ScreenCopyIn(ScreenModel& screen, TextWindow rect, const uint8_t* block)
{
    for (int row = rect.top; row <= rect.bottom; ++row)
        for (int column = rect.left; column <= rect.right; ++column) {
            ScreenCell& cell = ScreenCellAt(screen, row, column);
            cell.character = *block++;
            cell.attribute = *block++;
        }
}

std::string ScreenRowText(const ScreenModel& screen, int row)
{
    std::string text;
    for (int column = 1; column <= screen.columns; ++column)
        text += static_cast<char>(ScreenCellAt(screen, row, column).character);
    // For an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the text
    // becomes empty.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}
