// Turns the bytes a terminal (or a pipe) sends into PC keystrokes and mouse
// pointer reports. A plain function of the bytes: the Linux keyboard and the
// unit tests' machine decode with it alike.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

struct KeyDecode {
    enum class Kind { Key, Mouse, Dropped, Incomplete } kind;
    size_t taken;        // bytes used from the front
    uint16_t keystroke;  // Key: a character code 1..255, or a scan code << 8 for a key without one
    int column, row;     // Mouse: the pointer's 1-based cell as reported
};

// Decodes the first keystroke or report. complete: no more bytes are coming
// soon, so a sequence cut short is taken as the keys it consists of (a lone
// Escape is the Escape key); otherwise a cut sequence gives Incomplete.
[[nodiscard]] KeyDecode DecodeKeyBytes(std::string_view bytes, bool complete);
