// The synthesizer behind the driver: FluidSynth with a SoundFont, rendered
// into the shared audio sink. Short messages sound at their stamped frame,
// songs play through FluidSynth's player, and the program's status word
// follows the song. Every function is called from the program's thread; the
// rendering runs on the sink's thread (or on a silent pacer when there is no sink).
#pragma once
#include <cstddef>
#include <cstdint>

// Loads the SoundFont at soundFontPath (UTF-8) and starts sound; false (with
// nothing left running) when the synthesizer or the SoundFont cannot be made.
[[nodiscard]] bool EngineStart(const char* soundFontPath, bool gsBankSelect);
// Stops every thread and frees everything; does nothing when not started.
void EngineStop();
[[nodiscard]] bool EngineRunning();
// All channels back to their power-on programs and controllers, all sound off.
void EngineReset();
// One channel message (status 0x80..0xEF, data 0..127); false when it is not
// one or the queue of waiting messages is full.
[[nodiscard]] bool EngineShortMessage(uint8_t status, uint8_t data1, uint8_t data2);
// The word kept non-zero while a song plays (atomic stores); nullptr for none.
void EngineSetStatusWord(uint16_t* word);
// Lends a MIDI file image of length bytes; stops a song that plays.
void EngineSetSong(const uint8_t* image, size_t length);
// Plays the lent image from its start; false when there is none or the player refuses it.
[[nodiscard]] bool EnginePlay();
// Stops the song at once and silences it; the status word drops to 0.
void EngineStopSong();
