// The length of a standard MIDI file image that arrives as a bare address.
#pragma once
#include <cstddef>
#include <cstdint>

// Bytes from the header chunk to the end of the last track chunk the header
// counts ("MThd", then chunks until that many "MTrk" have passed; other chunk
// kinds are skipped over). 0 when the image is not a MIDI file or would
// exceed MidiImageLimit.
[[nodiscard]] size_t MidiImageLength(const uint8_t* image);

constexpr size_t MidiImageLimit = 16u << 20;  // bytes; far beyond any song the system holds
