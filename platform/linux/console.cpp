// The console. On a terminal it keeps the record of a PC text screen
// (screen_model) and sends the terminal what makes it show the same, so that
// reads of the screen agree with what the user sees; it never relies on the
// terminal's own line wrapping, which differs from the PC's. Otherwise it is a
// plain text stream: no escape sequence, no cell record.
//
// Only the whole screen is saved and restored through the terminal (its
// alternate screen gives back exactly what was shown, including what was there
// before the program started); a smaller rectangle is repainted from the
// record, which knows only what this program wrote.
#include <algorithm>
#include <string>

#include "platform/linux/audio_sink.h"
#include "platform/linux/console_host.h"
#include "platform/linux/escape_codes_host.h"
#include "platform/linux/program_end_host.h"
#include "platform/linux/signals_host.h"
#include "platform/linux/speaker_host.h"
#include "platform/linux/terminal_host.h"
#include "platform/platform.h"
#include "platform/runtime.h"
#include "platform/screen_model.h"

namespace {
struct ConsoleState {
    bool screen = false;       // standard output is a terminal: the record is in use
    ScreenModel model;         // as a plain stream only attribute and cursor shape are used
    int sentAttribute = -1;    // the attribute the terminal draws in; -1 unknown
    int terminalRows = 0;      // the terminal's own rows (more than the screen's when over 255)
    bool redrawCells = false;  // the terminal was someone else's meanwhile: cells may differ from the record
};
ConsoleState C;

constexpr int PlainColumns = 80;
constexpr int PlainRows = 65535;    // a stream has no pages: the listing never pauses
constexpr int LargestScreen = 255;  // window corners are bytes

void SendAttribute(std::string& out, uint8_t attribute)
{
    if (C.sentAttribute == attribute) return;
    AppendAttribute(out, attribute);
    C.sentAttribute = attribute;
}

void CursorBack(std::string& out) { AppendCursorTo(out, C.model.cursorRow, C.model.cursorColumn); }

void Repaint(std::string& out, TextWindow r)
{
    for (int row = r.top; row <= r.bottom; ++row) {
        AppendCursorTo(out, row, r.left);
        for (int column = r.left; column <= r.right; ++column) {
            const ScreenCell& cell = ScreenCellAt(C.model, row, column);
            SendAttribute(out, cell.attribute);
            AppendGlyph(out, cell.character);
        }
    }
}

// The record's cursor went down a line from rowBefore (scrolling its window
// when scrolled): the terminal follows.
void FollowLineFeed(std::string& out, int rowBefore, bool scrolled)
{
    const TextWindow& w = C.model.window;
    if (scrolled && w.left == 1 && w.right == C.model.columns && w.top < w.bottom && rowBefore == w.bottom) {
        // The scroll region is the window's rows (a terminal has none of one
        // row): index at its bottom scrolls it, the new line blank in the
        // current colours as on the PC.
        SendAttribute(out, C.model.attribute);
        AppendCursorTo(out, rowBefore, 1);
        out +=
            "\x1b"
            "D";
    } else if (scrolled) {
        Repaint(out, w);
    }
    CursorBack(out);
}

void WriteOnTerminal(std::string_view text)
{
    std::string out;
    for (const char ch : text) {
        const int rowBefore = C.model.cursorRow;
        const int columnBefore = C.model.cursorColumn;
        if (ch == '\r') {
            static_cast<void>(ScreenWrite(C.model, "\r"));
            if (C.model.window.left == 1) out += '\r';
            else CursorBack(out);
        } else if (ch == '\n') {
            FollowLineFeed(out, rowBefore, ScreenWrite(C.model, "\n") > 0);
        } else {
            SendAttribute(out, C.model.attribute);
            AppendGlyph(out, static_cast<uint8_t>(ch));
            const bool scrolled = ScreenWrite(C.model, std::string_view(&ch, 1)) > 0;
            if (C.model.cursorRow != rowBefore || C.model.cursorColumn != columnBefore + 1)
                FollowLineFeed(out, rowBefore, scrolled);  // wrapped at the window's edge
        }
    }
    TerminalSend(out);
}

// A stream has no cursor to return: carriage returns are left out, so that
// lines end as text files on this host do.
void WriteOnStream(std::string_view text)
{
    std::string out;
    for (const char ch : text) {
        if (ch == '\n') out += '\n';
        else if (ch != '\r') AppendGlyph(out, static_cast<uint8_t>(ch));
    }
    TerminalSend(out);
}

std::string EraseCharacters(int count) { return "\x1b[" + std::to_string(count) + 'X'; }

// Screen rows as the terminal numbers them.
void SendScrollRegion(int top, int bottom)
{
    TerminalScrollRegion(top + ScreenRowOffset(), bottom + ScreenRowOffset(), C.terminalRows);
}

// The terminal's cursor, as a place on the screen.
void TakeCursorPlace()
{
    int row = C.model.rows + ScreenRowOffset();
    int column = 1;
    if (!TerminalCursorPlace(row, column)) {
        row = C.model.rows + ScreenRowOffset();  // no answer: the shell most likely left the cursor on the last line
        column = 1;
    }
    C.model.cursorRow = std::clamp(row - ScreenRowOffset(), 1, C.model.rows);
    C.model.cursorColumn = std::clamp(column, 1, C.model.columns);
}
}  // namespace

void ConsoleStart()
{
    AudioSettingCheck();  // before the terminal is touched: its reason is a plain line
    SignalsStart();
    EndPathsStart();
    TerminalStart();
    if (!TerminalOutput()) return;
    const TerminalSize size = TerminalWindowSize();
    const int columns = std::clamp(size.columns, 1, LargestScreen);
    const int rows = std::clamp(size.rows, 1, LargestScreen);
    ScreenReset(C.model, columns, rows, DefaultAttribute);
    C.terminalRows = std::max(size.rows, 1);
    // Window corners are bytes: a taller terminal shows the screen on its
    // bottom rows, where the shell's cursor is, and scrolls only those.
    SetScreenRowOffset(C.terminalRows - rows);
    if (ScreenRowOffset() > 0) SendScrollRegion(1, rows);
    TakeCursorPlace();
    C.screen = true;
}

void ConsoleTakenBack()
{
    if (!C.screen) return;
    // The shell wrote meanwhile: the cursor is where it left it, and the
    // cells are drawn again as they are next written.
    TakeCursorPlace();
    C.sentAttribute = -1;
    C.redrawCells = true;
    std::string out = C.model.cursorHidden ? "\x1b[?25l" : "\x1b[?25h";
    CursorBack(out);
    TerminalSend(out);
}

int ScreenColumns() { return C.screen ? C.model.columns : PlainColumns; }
int ScreenRows() { return C.screen ? C.model.rows : PlainRows; }
bool TextModeActive() { return C.screen; }
uint8_t TextAttribute() { return C.model.attribute; }
void SetTextAttribute(uint8_t attribute) { C.model.attribute = attribute; }

void ConsoleWrite(const CountedText& text)
{
    ServicePendingSignal();
    if (C.screen) WriteOnTerminal(text.View());
    else WriteOnStream(text.View());
}

void ClearToLineEnd()
{
    if (!C.screen) return;
    ScreenClearToLineEnd(C.model);
    const int count = C.model.window.right - C.model.cursorColumn + 1;
    if (count <= 0) return;
    std::string out;
    SendAttribute(out, C.model.attribute);
    out += EraseCharacters(count);
    TerminalSend(out);
}

TextWindow QueryTextWindow() { return C.model.window; }

void SetTextWindow(TextWindow window)
{
    if (!C.screen || !ScreenSetWindow(C.model, window)) return;
    SendScrollRegion(window.top, window.bottom);
    std::string out;
    CursorBack(out);
    TerminalSend(out);
}

void ClearTextWindow()
{
    if (!C.screen) return;
    ScreenClearWindow(C.model);
    const TextWindow& w = C.model.window;
    std::string out;
    SendAttribute(out, C.model.attribute);
    for (int row = w.top; row <= w.bottom; ++row) {
        AppendCursorTo(out, row, w.left);
        out += EraseCharacters(w.right - w.left + 1);
    }
    CursorBack(out);
    TerminalSend(out);
}

CursorState QueryCursor()
{
    return {static_cast<uint16_t>(C.model.cursorColumn | (C.model.cursorRow << 8)), C.model.cursorShape};
}

void PlaceCursor(CursorState cursor)
{
    C.model.cursorShape = cursor.shape;
    C.model.cursorHidden = (cursor.shape & HiddenCursorShape) != 0;
    if (!C.screen) return;
    std::string out = C.model.cursorHidden ? "\x1b[?25l" : "\x1b[?25h";
    const int row = cursor.position >> 8;
    const int column = cursor.position & 0xFF;
    if (ScreenCellValid(C.model, row, column)) {
        C.model.cursorRow = row;
        C.model.cursorColumn = column;
    }
    CursorBack(out);
    TerminalSend(out);
}

void HideTextCursor()
{
    C.model.cursorShape = HiddenCursorShape;
    C.model.cursorHidden = true;
    if (C.screen) TerminalSend("\x1b[?25l");
}

uint8_t* SaveScreenRect(TextWindow rect)
{
    if (!C.screen || !ScreenRectValid(C.model, rect)) return nullptr;
    const size_t size = static_cast<size_t>(rect.right - rect.left + 1) * (rect.bottom - rect.top + 1) * 2;
    auto* block = static_cast<uint8_t*>(HeapAllocate(size));
    if (block == nullptr) return nullptr;
    ScreenCopyOut(C.model, rect, block);
    if (ScreenRectWhole(C.model, rect)) {
        TerminalAlternateScreen(true);
        C.sentAttribute = -1;
        std::string out;
        CursorBack(out);
        TerminalSend(out);
    }
    return block;
}

void RestoreScreenRect(TextWindow rect, uint8_t* block)
{
    if (block == nullptr) return;
    if (C.screen && ScreenRectValid(C.model, rect)) {
        ScreenCopyIn(C.model, rect, block);
        std::string out;
        if (ScreenRectWhole(C.model, rect)) {
            // Leaving the alternate screen restores the colours saved on entering it.
            TerminalAlternateScreen(false);
            C.sentAttribute = -1;
        } else {
            Repaint(out, rect);
        }
        CursorBack(out);
        TerminalSend(out);
    }
    HeapFree(block);
}

uint8_t ReadScreenAttr(int row, int column)
{
    if (!C.screen || !ScreenCellValid(C.model, row, column)) return DefaultAttribute;
    return ScreenCellAt(C.model, row, column).attribute;
}

void PutScreenText(int row, int column, const CountedText& text, uint8_t attribute)
{
    if (!C.screen || !ScreenCellValid(C.model, row, column)) return;
    const std::string_view shown = text.View().substr(0, static_cast<size_t>(C.model.columns - column + 1));
    bool same = true;
    for (size_t i = 0; i < shown.size() && same; ++i) {
        const ScreenCell& cell = ScreenCellAt(C.model, row, column + static_cast<int>(i));
        same = cell.character == static_cast<uint8_t>(shown[i]) && cell.attribute == attribute;
    }
    if (same && !C.redrawCells) return;  // an idle poll redrawing the same clock sends nothing
    C.redrawCells = false;
    ScreenPut(C.model, row, column, shown, attribute);
    std::string out;
    AppendCursorTo(out, row, column);
    SendAttribute(out, attribute);
    for (const char ch : shown) AppendGlyph(out, static_cast<uint8_t>(ch));
    CursorBack(out);
    TerminalSend(out);
}
