// The four playback settings global to a run; they carry from line to line.
#pragma once
#include <cstdint>

struct PlaySettingsRecord {
    int16_t CurrentLine = 1;      // library line being played, 1..640 (641 after the last)
    int16_t OctaveIndex = 4;      // 0..7, set by "X"
    uint16_t WholeNoteMs = 1024;  // whole-note length in ms, set by "Z"
    uint16_t LengthShift = 1;     // length digit 0..9: a note lasts WholeNoteMs >> LengthShift
};

// Start-up: the settings of a program start.
void PlaySettingsStart();
// The run's settings; the notation interpreter and the selection change them.
[[nodiscard]] PlaySettingsRecord& PlaySettings();
