// Calls into the loaded MIDI driver by function number. No function is called
// before a driver is loaded, nor after it is stopped.
#pragma once
#include <cstdint>

#include "platform/platform.h"
#include "text/counted_text.h"

enum class DriverFunction : uint16_t {
    Version = 0,         // the version word; 0x0100 and above are accepted
    SetMidi = 1,         // address of the MIDI text; result ignored
    SetBlaster = 2,      // address of the BLASTER text; 0 = accepted
    Init = 3,            // 0 = ready
    Terminate = 4,       // result ignored
    AfterInit = 5,       // called once right after a successful Init
    SetStatusWord = 7,   // address of the status word; 0 = accepted
    SetSong = 8,         // address of a standard MIDI file image; 0 = accepted
    Play = 9,            // 0 = started
    Stop = 10,           // result ignored
    ShortMessage = 17,   // status, data 1, data 2
};

// Start-up step: no driver loaded.
void DriverCallStart();
// The loaded driver's entry (MidiDriver); set once a driver file is loaded.
void SetMidiDriver(MidiDriverEntryFn entry);

// One driver function with up to three arguments; a call without a loaded
// driver returns 0xFFFF and calls nothing.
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
