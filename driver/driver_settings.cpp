#include "driver/driver_settings.h"

#include <array>
#include <cstdint>

#include "text/cp437.h"

namespace {

struct BlasterField {
    char letter;
    int base;
    int count;  // how many of allowed are used
    std::array<uint16_t, 9> allowed;
};
// The Sound Blaster family's resources as its cards could be jumpered: port,
// interrupt, 8-bit and 16-bit DMA channel, mixer, MPU-401 and EMU8000 ports, type.
constexpr std::array<BlasterField, 8> BlasterFields = {{
    {'A', 16, 7, {0x210, 0x220, 0x230, 0x240, 0x250, 0x260, 0x280}},
    {'I', 10, 9, {2, 3, 5, 7, 9, 10, 11, 12, 15}},
    {'D', 10, 3, {0, 1, 3}},
    {'H', 10, 3, {5, 6, 7}},
    {'M', 16, 7, {0x210, 0x220, 0x230, 0x240, 0x250, 0x260, 0x280}},
    {'P', 16, 2, {0x300, 0x330}},
    {'E', 16, 4, {0x620, 0x640, 0x660, 0x680}},
    {'T', 10, 6, {1, 2, 3, 4, 5, 6}},
}};

constexpr bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
constexpr char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Splits off the next blank-separated field of rest; empty when none is left.
std::string_view NextField(std::string_view& rest)
{
    size_t start = 0;
    while (start < rest.size() && IsBlank(rest[start])) ++start;
    size_t end = start;
    while (end < rest.size() && !IsBlank(rest[end])) ++end;
    std::string_view field = rest.substr(start, end - start);
    rest.remove_prefix(end);
    return field;
}

// Digits in base (10 or 16) with no sign or prefix; -1 when not a number or above 0xFFFF.
int ReadNumber(std::string_view digits, int base)
{
    if (digits.empty()) return -1;
    int value = 0;
    for (char c : digits) {
        char u = Upper(c);
        int digit = u >= '0' && u <= '9' ? u - '0' : (base == 16 && u >= 'A' && u <= 'F' ? u - 'A' + 10 : -1);
        if (digit < 0) return -1;
        value = value * base + digit;
        if (value > 0xFFFF) return -1;
    }
    return value;
}

bool BlasterFieldAccepted(std::string_view field, unsigned& seen)
{
    for (size_t i = 0; i < BlasterFields.size(); ++i) {
        const BlasterField& known = BlasterFields[i];
        if (Upper(field[0]) != known.letter) continue;
        if (seen & (1u << i)) return false;  // each letter once
        seen |= 1u << i;
        int value = ReadNumber(field.substr(1), known.base);
        for (int k = 0; k < known.count; ++k)
            if (value == known.allowed[k]) return true;
        return false;
    }
    return false;
}

bool KeyIs(std::string_view key, std::string_view name)
{
    if (key.size() != name.size()) return false;
    for (size_t i = 0; i < key.size(); ++i)
        if (Upper(key[i]) != name[i]) return false;
    return true;
}

}  // namespace

bool BlasterTextAccepted(std::string_view text)
{
    unsigned seen = 0;
    for (std::string_view field = NextField(text); !field.empty(); field = NextField(text))
        if (!BlasterFieldAccepted(field, seen)) return false;
    return (seen & 1u) != 0;  // the port, A, is the one field a card cannot lack
}

bool ParseMidiText(std::string_view text, MidiSettings& settings)
{
    MidiSettings parsed;
    for (std::string_view field = NextField(text); !field.empty(); field = NextField(text)) {
        size_t colon = field.find(':');
        if (colon == std::string_view::npos) return false;
        std::string_view key = field.substr(0, colon);
        std::string_view value = field.substr(colon + 1);
        char first = value.size() == 1 ? Upper(value[0]) : '\0';
        if (KeyIs(key, "SYNTH")) {
            if (first != '1') return false;  // 2, an outside MIDI port, does not exist here
        } else if (KeyIs(key, "MAP")) {
            if (first != 'G' && first != 'E' && first != 'B') return false;
        } else if (KeyIs(key, "MODE")) {
            if (first != '0' && first != '1') return false;  // 2, MT-32 sounds, is not offered
            parsed.gsBankSelect = first == '1';
        } else if (KeyIs(key, "FONT")) {
            if (value.empty()) return false;
            parsed.soundFont = Cp437ToUtf8(value);
        } else {
            return false;
        }
    }
    settings = parsed;
    return true;
}
