#include "platform/key_decoder.h"

#include <array>

#include "text/cp437.h"

namespace {
constexpr uint8_t Escape = 27;
constexpr size_t LongestSequence = 32;      // bytes; longer control sequences are dropped whole
constexpr size_t X10MouseReportLength = 6;  // ESC [ M and three bytes: button, column, row

// PC scan codes of the keys without a character code (IBM PC keyboard BIOS).
constexpr uint8_t ScanF1 = 59;  // F1..F10 = 59..68
constexpr uint8_t ScanF11 = 133, ScanF12 = 134;
constexpr uint8_t ScanUp = 72, ScanDown = 80, ScanLeft = 75, ScanRight = 77;
constexpr uint8_t ScanHome = 71, ScanEnd = 79, ScanPageUp = 73, ScanPageDown = 81;
constexpr uint8_t ScanInsert = 82, ScanDelete = 83;
constexpr uint8_t ScanCtrlAt = 3;  // Ctrl-@, the key that gives code 0
constexpr uint8_t Backspace = 8;   // terminals send DEL (127) for it

struct TildeKey {
    int number;
    uint8_t scan;
};
// "ESC [ n ~" keys of xterm and the VT220 (1/7 Home and 4/8 End as rxvt and the Linux console send them).
constexpr std::array<TildeKey, 20> TildeKeys = {{
    {1, ScanHome},     {2, ScanInsert},  {3, ScanDelete},  {4, ScanEnd},     {5, ScanPageUp},
    {6, ScanPageDown}, {7, ScanHome},    {8, ScanEnd},     {11, ScanF1},     {12, ScanF1 + 1},
    {13, ScanF1 + 2},  {14, ScanF1 + 3}, {15, ScanF1 + 4}, {17, ScanF1 + 5}, {18, ScanF1 + 6},
    {19, ScanF1 + 7},  {20, ScanF1 + 8}, {21, ScanF1 + 9}, {23, ScanF11},    {24, ScanF12},
}};

KeyDecode Key(uint16_t keystroke, size_t taken) { return {KeyDecode::Kind::Key, taken, keystroke, 0, 0}; }
KeyDecode Extended(uint8_t scan, size_t taken) { return Key(static_cast<uint16_t>(scan << 8), taken); }
KeyDecode Dropped(size_t taken) { return {KeyDecode::Kind::Dropped, taken, 0, 0, 0}; }
KeyDecode Incomplete() { return {KeyDecode::Kind::Incomplete, 0, 0, 0, 0}; }
// A sequence cut short: wait for the rest, or take its Escape as the Escape key.
KeyDecode CutShort(bool complete) { return complete ? Key(Escape, 1) : Incomplete(); }

// The letter keys shared by "ESC [" and "ESC O" forms; 0 for none.
uint8_t LetterKey(char final)
{
    switch (final) {
    case 'A': return ScanUp;
    case 'B': return ScanDown;
    case 'C': return ScanRight;
    case 'D': return ScanLeft;
    case 'H': return ScanHome;
    case 'F': return ScanEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return static_cast<uint8_t>(ScanF1 + (final - 'P'));
    default: return 0;
    }
}

// Reads a decimal number at text[i], moving i past it; large values are capped.
int ReadNumber(std::string_view text, size_t& i)
{
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value < 10000 ? value * 10 + (text[i] - '0') : value;
        ++i;
    }
    return value;
}

// "ESC [ < button ; column ; row M" (or m at a release): any-motion and button reports alike.
KeyDecode MouseReport(std::string_view parameters, size_t taken)
{
    size_t i = 1;
    int numbers[3] = {0, 0, 0};
    for (int n = 0; n < 3; ++n) {
        const size_t start = i;
        numbers[n] = ReadNumber(parameters, i);
        const bool last = n == 2;
        if (i == start || (last ? i != parameters.size() : i >= parameters.size() || parameters[i] != ';'))
            return Dropped(taken);
        ++i;
    }
    return {KeyDecode::Kind::Mouse, taken, 0, numbers[1], numbers[2]};
}

KeyDecode ControlSequence(std::string_view parameters, char final, size_t taken)
{
    if (!parameters.empty() && parameters[0] == '<' && (final == 'M' || final == 'm'))
        return MouseReport(parameters, taken);
    // Private forms and cursor position reports are answers, not keys.
    if ((!parameters.empty() && parameters[0] >= '<') || final == 'R') return Dropped(taken);
    size_t i = 0;
    const int number = ReadNumber(parameters, i);  // modifiers after ';' are ignored
    if (final == '~') {
        for (const TildeKey& key : TildeKeys)
            if (key.number == number) return Extended(key.scan, taken);
        return Dropped(taken);
    }
    const uint8_t scan = LetterKey(final);
    return scan != 0 ? Extended(scan, taken) : Dropped(taken);
}

KeyDecode DecodeEscape(std::string_view bytes, bool complete)
{
    if (bytes.size() < 2) return CutShort(complete);
    if (bytes[1] == 'O') {
        if (bytes.size() < 3) return CutShort(complete);
        const char final = bytes[2];
        if (final < 0x40 || final > 0x7E) return Key(Escape, 1);
        const uint8_t scan = LetterKey(final);
        return scan != 0 ? Extended(scan, 3) : Dropped(3);
    }
    if (bytes[1] != '[') return Key(Escape, 1);
    if (bytes.size() > 2 && bytes[2] == '[') {  // the Linux console's F1..F5: "ESC [ [ A".."E"
        if (bytes.size() < 4) return CutShort(complete);
        return bytes[3] >= 'A' && bytes[3] <= 'E' ? Extended(static_cast<uint8_t>(ScanF1 + (bytes[3] - 'A')), 4)
                                                  : Dropped(4);
    }
    // A terminal without the SGR encoding reports the mouse in the X10 form.
    if (bytes.size() > 2 && bytes[2] == 'M')
        return bytes.size() < X10MouseReportLength ? CutShort(complete) : Dropped(X10MouseReportLength);
    for (size_t i = 2; i < bytes.size(); ++i) {
        const auto c = static_cast<uint8_t>(bytes[i]);
        if (c >= 0x40 && c <= 0x7E) return ControlSequence(bytes.substr(2, i - 2), bytes[i], i + 1);
        if (c < 0x20 || c > 0x3F) return Key(Escape, 1);  // not a control sequence after all
        if (i + 1 >= LongestSequence) return Dropped(i + 1);
    }
    return CutShort(complete);
}

// Bytes a UTF-8 character starting with this byte has; 1 for a byte that starts none.
size_t Utf8Length(uint8_t lead) { return lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1; }
}  // namespace

KeyDecode DecodeKeyBytes(std::string_view bytes, bool complete)
{
    if (bytes.empty()) return Incomplete();
    const auto lead = static_cast<uint8_t>(bytes[0]);
    if (lead == Escape) return DecodeEscape(bytes, complete);
    if (lead == 0) return Extended(ScanCtrlAt, 1);
    if (lead == 127) return Key(Backspace, 1);
    if (lead < 0x80) return Key(lead, 1);
    const size_t length = Utf8Length(lead);
    if (bytes.size() < length && !complete) {
        bool continuing = true;
        for (size_t i = 1; i < bytes.size(); ++i)
            continuing = continuing && (static_cast<uint8_t>(bytes[i]) & 0xC0) == 0x80;
        if (continuing) return Incomplete();
    }
    uint32_t codePoint = 0;
    const size_t taken = DecodeUtf8(bytes, codePoint);
    return Key(UnicodeToCp437(codePoint), taken);
}
