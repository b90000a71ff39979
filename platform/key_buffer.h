// The keyboard buffer: bytes as they came from the input, and the keystrokes
// decoded from them, as the BIOS keeps its buffer. Shared by the Linux
// keyboard and the unit tests' machine; the host reads, this decodes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The bytes of one escape sequence arrive closer together than this; an
// Escape with nothing after it for this long is the Escape key.
inline constexpr long long EscapeWaitMs = 50;

struct KeyBuffer {
    std::array<char, 4096> bytes{};  // arrived, not yet decoded
    size_t byteCount = 0;
    long long lastArrivalMs = 0;      // when the latest of them arrived
    std::array<uint16_t, 16> keys{};  // ring of keystrokes (see KeyDecode); input beyond waits undecoded
    size_t keyFirst = 0, keyCount = 0;
    uint8_t pendingScan = 0;  // the second half of an extended key whose first (0) was read
};

using MouseReportFn = void (*)(int column, int row);

// Bytes the buffer can take now; 0 while the keystroke ring is full.
[[nodiscard]] size_t KeyBufferRoom(const KeyBuffer& buffer);
// Adds bytes that arrived at arrivalMs, as many as there is room for.
void KeyBufferAdd(KeyBuffer& buffer, std::string_view bytes, long long arrivalMs);
// Decodes everything it can: keystrokes into the ring until it is full, mouse
// reports to report. A sequence cut short stays until its window has passed
// at nowMs, or the input has ended (then it is the keys it consists of).
void KeyBufferDecode(KeyBuffer& buffer, long long nowMs, bool ended, MouseReportFn report);
// A sequence cut short waits for its window to end: the moment it ends; -1 when none waits.
[[nodiscard]] long long KeyBufferUndecidedUntilMs(const KeyBuffer& buffer);
// The oldest keystroke, taken out of the ring; 0 when there is none.
uint16_t KeyBufferTake(KeyBuffer& buffer);
// Nothing waits: no byte, no keystroke, no pending scan code.
[[nodiscard]] bool KeyBufferEmpty(const KeyBuffer& buffer);
// ReadKeyChar's two halves of a key without a character code: the code of a
// keystroke, or 0 with its scan code left pending for the next read.
[[nodiscard]] uint8_t KeyBufferFirstCode(KeyBuffer& buffer, uint16_t keystroke);
// The pending scan code, taken (0 when none is pending).
uint8_t KeyBufferTakeScan(KeyBuffer& buffer);
