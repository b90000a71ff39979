// The play entry: plays what a command text asks for, once per run.
#pragma once
#include <cstdint>

#include "text/counted_text.h"

#ifndef TIRALO_SOUND_ENABLED
#define TIRALO_SOUND_ENABLED 1
#endif
// Build-time setting: off, a run only beeps and waits for a key.
inline constexpr bool SoundEnabled = TIRALO_SOUND_ENABLED != 0;

// Returns the code of the key that stopped playback, 0 when none did.
// showText decides whether titles and lyric fragments are written.
[[nodiscard]] uint8_t PlayCommand(bool showText, const CountedText& commandText);
