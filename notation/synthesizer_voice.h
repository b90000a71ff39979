// The synthesizer voice: MIDI notes and program changes through the driver.
#pragma once
#include <array>
#include <cstdint>

// MIDI key of each note: [octave 0..9][NoteIndex - 1] = 11 + 12 * octave +
// NoteIndex, 0 where that would pass 127.
inline constexpr std::array<std::array<uint8_t, 12>, 10> MidiKeyTable = [] {
    std::array<std::array<uint8_t, 12>, 10> table{};
    for (int octave = 0; octave < 10; ++octave)
        for (int index = 1; index <= 12; ++index) {
            const int key = 11 + 12 * octave + index;
            table[octave][index - 1] = static_cast<uint8_t>(key > 127 ? 0 : key);
        }
    return table;
}();

// Plays one note on a channel (0..15) and returns when it has ended; octave
// 0..9, NoteIndex 1..13 (13: the C of the next octave). Nothing without an
// active driver.
void NotePlay(uint16_t channel, int16_t octave, int16_t noteIndex, uint16_t durationMs);
// Selects the instrument of channel 0; a number outside 0..127 sends nothing.
// What is sent is also written to the MIDI clause's file.
void ProgramChange(int16_t program);
// Writes a note that has sounded (in either voice) to the MIDI clause's file,
// as this voice plays it: its key on channel 0 for durationMs.
void RecordNote(int16_t octave, int16_t noteIndex, uint16_t durationMs);
// Writes the instrument the driver started with to the MIDI clause's file.
void RecordStartProgram();
