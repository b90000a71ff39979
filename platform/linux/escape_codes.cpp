#include <array>
#include <string_view>

#include "platform/linux/escape_codes_host.h"
#include "platform/platform.h"
#include "text/cp437.h"

namespace {
// PC colour numbers (1 blue, 4 red) to ANSI colour numbers (1 red, 4 blue):
// the two palettes order the red and blue bits the other way round.
constexpr std::array<int, 8> AnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};
// Glyphs the PC shows for the codes 0..31 written straight to the screen (IBM PC character set).
constexpr std::array<std::string_view, 32> ControlGlyphs = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
                                                            "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
                                                            "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
constexpr std::string_view DeleteGlyph = "⌂";  // code 127

struct EscapeState {
    int rowOffset = 0;  // terminal rows above the screen's first row
};
EscapeState X;
}  // namespace

void SetScreenRowOffset(int rows) { X.rowOffset = rows; }
int ScreenRowOffset() { return X.rowOffset; }

void AppendAttribute(std::string& out, uint8_t attribute)
{
    if ((attribute & 0x7F) == DefaultAttribute) {
        out += "\x1b[0m";
        return;
    }
    const size_t foreground = attribute & 0x0Fu;
    const size_t background = (attribute >> 4) & 0x07u;
    const int foregroundCode = foreground < 8 ? 30 + AnsiColour[foreground] : 90 + AnsiColour[foreground - 8];
    out += "\x1b[0;" + std::to_string(foregroundCode) + ';' + std::to_string(40 + AnsiColour[background]) + 'm';
}

void AppendCursorTo(std::string& out, int row, int column)
{
    out += "\x1b[" + std::to_string(row + X.rowOffset) + ';' + std::to_string(column) + 'H';
}

void AppendGlyph(std::string& out, uint8_t code)
{
    if (code < ControlGlyphs.size()) {
        out += ControlGlyphs[code];
    } else if (code == 127) {
        out += DeleteGlyph;
    } else {
        const char c = static_cast<char>(code);
        out += Cp437ToUtf8(std::string_view(&c, 1));
    }
}
