// The mouse on a terminal: the pointer's cell from any-motion reports. The
// terminal draws its own pointer, so showing and hiding only keep the flag.
#include <algorithm>

#include "platform/linux/escape_codes_host.h"
#include "platform/linux/mouse_host.h"
#include "platform/linux/terminal_host.h"
#include "platform/platform.h"

namespace {
struct MouseState {
    bool present = false;
    bool shown = false;  // hidden after a reset, as a mouse driver starts
    int column = 1;      // 1-based cell
    int row = 1;
};
MouseState M;
}  // namespace

void MouseStart()
{
    // Reports arrive on standard input, so both streams must be the terminal.
    if (!TerminalOutput() || !TerminalInput()) return;
    TerminalMouseReporting(true);
    M.present = true;
    // A reset puts the pointer in the middle of the screen.
    M.column = ScreenColumns() / 2 + 1;
    M.row = ScreenRows() / 2 + 1;
}

void MousePointerReport(int column, int row)
{
    if (!M.present) return;
    M.column = std::clamp(column, 1, ScreenColumns());
    M.row = std::clamp(row - ScreenRowOffset(), 1, ScreenRows());
}

bool MousePresent() { return M.present; }
bool MousePointerShown() { return M.shown; }
void ShowMousePointer() { M.shown = M.present; }
void HideMousePointer() { M.shown = false; }
int MousePointerColumn() { return M.column; }
int MousePointerRow() { return M.row; }
