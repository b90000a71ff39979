// Sound card detection and the MIDI driver's start and stop.
#pragma once
#include <cstdint>

#include "platform/platform.h"
#include "text/counted_text.h"

// The instrument DetectSoundCard selects on channel 0 when it starts the driver.
inline constexpr uint8_t StartProgram = 16;

// SOUND, MIDI and BLASTER are all set and not empty: a play will look for the driver.
[[nodiscard]] bool SoundCardDescribed();
// Before a play: true when SOUND, MIDI and BLASTER are set and the driver
// was found, loaded, accepted and initialised. Always installs StopMidiDriver
// as exit hook.
[[nodiscard]] bool DetectSoundCard();
// After a play (and as exit hook): restores a blanked screen, takes itself
// out of the exit chain, terminates an active driver and unloads it.
void StopMidiDriver();
// The driver is started.
[[nodiscard]] bool DriverActive();

// 0: the driver file is loaded, of an accepted version, and took its settings.
[[nodiscard]] uint16_t LoadMidiDriver(CountedText blaster);
// Finds the driver file under SOUND's DRV folder, then in the current
// directory, and loads it; its entry, or nullptr.
[[nodiscard]] MidiDriverEntryFn LoadDriverFile(const CountedText& fileName);
