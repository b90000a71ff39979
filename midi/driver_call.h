// Calls into the loaded MIDI driver by function number. No function is called
// before a driver is loaded, nor after it is stopped.
#pragma once
#include <cstdint>

#include "midi/driver_interface.h"
#include "platform/platform.h"
#include "text/counted_text.h"

// Start-up step: no driver loaded.
void DriverCallStart();
// The loaded driver's entry (MidiDriver); set once a driver file is loaded.
void SetMidiDriver(MidiDriverEntryFn entry);

// One driver function with up to three arguments; a call without a loaded
// driver answers DriverNotSupported and calls nothing.
uint16_t DriverCall(DriverFunction function, uintptr_t ax = 0, uintptr_t dx = 0, uintptr_t cx = 0);

[[nodiscard]] uint16_t DriverVersion();
uint16_t DriverSetMidi(const char* text);
[[nodiscard]] uint16_t DriverSetBlaster(const char* text);
[[nodiscard]] uint16_t DriverInit();
uint16_t DriverTerminate();
uint16_t DriverAfterInit();
[[nodiscard]] uint16_t DriverSetStatusWord(uint16_t* statusWord);
[[nodiscard]] uint16_t DriverSetSong(const uint8_t* image);
[[nodiscard]] uint16_t DriverPlay();
uint16_t DriverStop();
uint16_t DriverShortMessage(uint16_t status, uint16_t data1, uint16_t data2);

// The text made zero-terminated in place; returns its characters.
[[nodiscard]] const char* ZeroTerminate(CountedText& text);
