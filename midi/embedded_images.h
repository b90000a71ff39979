// The 18 standard MIDI file images compiled into the program, generated from
// midi/images/songNN.mid by tools/embed_bytes.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

struct MidiImage {
    const uint8_t* bytes;
    size_t size;
};

inline constexpr int EmbeddedSongCount = 18;

// Image of song 1..EmbeddedSongCount in table order; empty otherwise.
[[nodiscard]] MidiImage EmbeddedImage(int song);
