// A composed song as plain data, and its encoding as a standard MIDI file of
// the one shape every embedded image has: format 1, 96 ticks per quarter, a
// note-less first track with the time signatures and tempi, and one track per
// part that opens at tick 0 with its name, bank select, program and
// controllers, repeats the first track's meta events and then plays its notes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t TicksPerQuarter = 96;

struct Note {
    uint32_t tick = 0;       // onset, ticks from the song's start
    uint32_t length = 1;     // ticks, at least 1
    uint8_t key = 60;        // MIDI key 0..127
    uint8_t velocity = 100;  // 1..127 (a note on never has velocity 0)
};

struct TrackData {
    std::string name;         // empty: no track name event
    uint8_t bankChannel = 0;  // channel 0..15 of the opening bank select
    uint8_t channel = 0;      // channel 0..15 of the program change and the notes
    int program = -1;         // 0..127, or -1 for no program change
    int pan = -1;             // controller 10 value 0..127, or -1 for none
    int reverb = -1;          // controller 91 value 0..127, or -1 for none
    int chorus = -1;          // controller 93 value 0..127, or -1 for none
    std::vector<Note> notes;  // any order; the writer sorts them
};

struct MetaData {
    uint32_t tick = 0;
    std::vector<uint8_t> bytes;  // the whole meta event from 0xFF on
};

struct SongData {
    std::vector<MetaData> metas;    // time signatures and tempi, in tick order
    std::vector<TrackData> tracks;  // the tracks after the first
    uint32_t endTick = 0;           // every track's end of track sits here
};

// Time signature meta event: numerator beats of a quarter note each.
[[nodiscard]] MetaData TimeSignatureMeta(uint32_t tick, uint8_t numerator);
// Tempo meta event, microseconds per quarter note.
[[nodiscard]] MetaData TempoMeta(uint32_t tick, uint32_t microsPerQuarter);

// The whole file image; every delta time in its shortest form, every event
// with its own status byte, note offs as 0x8n.
[[nodiscard]] std::vector<uint8_t> EncodeSong(const SongData& song);
