// What the program and a MIDI driver (CTMIDI.DRV) agree on: the numbers of the
// driver functions, the answers, the version and the MIDI status bytes the
// program sends. The driver includes it too, so it depends on nothing.
#pragma once
#include <cstdint>

enum class DriverFunction : uint16_t {
    Version = 0,        // the version word; DriverVersionOne and above are accepted
    SetMidi = 1,        // address of the MIDI text; result ignored
    SetBlaster = 2,     // address of the BLASTER text; DriverDone = accepted
    Init = 3,           // DriverDone = ready
    Terminate = 4,      // result ignored
    AfterInit = 5,      // called once right after a successful Init
    SetStatusWord = 7,  // address of the status word; DriverDone = accepted
    SetSong = 8,        // address of a standard MIDI file image; DriverDone = accepted
    Play = 9,           // DriverDone = started
    Stop = 10,          // result ignored
    ShortMessage = 17,  // status, data 1, data 2
};

// What a driver function answers.
inline constexpr uint16_t DriverDone = 0;
inline constexpr uint16_t DriverRefused = 1;            // bad argument, or not possible in the driver's state
inline constexpr uint16_t DriverNotSupported = 0xFFFF;  // a function number the driver does not have

inline constexpr uint16_t DriverVersionOne = 0x0100;  // major 1, minor 0

inline constexpr uint8_t NoteOffStatus = 0x80;
inline constexpr uint8_t NoteOnStatus = 0x90;
inline constexpr uint8_t ProgramChangeStatus = 0xC0;
