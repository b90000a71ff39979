// The PC-speaker voice: square-wave tones of whole hertz.
#pragma once
#include <cstdint>

// Speaker frequency in whole hertz of a note; NoteIndex 1..13, where 13 (a
// sharp before H) is the C of the next octave.
[[nodiscard]] uint16_t SpeakerHz(int octaveIndex, int noteIndex);
// Sounds hz (0: a rest) for lengthMs plus dotMs, then silences the speaker.
void SpeakerNote(uint16_t hz, uint16_t lengthMs, uint16_t dotMs);
