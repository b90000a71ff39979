// The idle monitor: the clock in the top right corner and the screen blanker.
// It has no timer of its own; it works inside the console's input tests.
#pragma once
#include <cstdint>

#include "text/counted_text.h"

// Build-time setting: the screen blanks when more than this many ms have
// passed since the last activity. Set where the monitor is compiled, so that
// one build makes programs with different time-outs.
extern const int32_t IdleTimeoutMs;

// Start-up: not blanked, then ActivitySnapshot.
void IdleInit();
// Records now as the last activity, with the mouse pointer's cell.
void ActivitySnapshot();
// Saves the screen and console state and blanks the screen.
void IdleBlank();
// Restores what IdleBlank saved; also the exit hook while blanked.
void IdleRestore();
// IdleRestore, then ActivitySnapshot.
void IdleReset();
// Draws HH:MM at the top right unless blanked; ms is the time of day.
void IdleClockShow(int32_t ms);
// One input test that found nothing: time-out, clock, pointer movement.
void IdlePoll();
[[nodiscard]] bool ScreenBlanked();

// Milliseconds since midnight, in steps of the clock's hundredths.
[[nodiscard]] int32_t MillisecondsOfDay();
