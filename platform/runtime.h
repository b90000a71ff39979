// The runtime's exit-hook chain, its heap rule and its random numbers.
#pragma once
#include <cstddef>
#include <cstdint>

// Start-up step: an empty exit chain, the heap rule of a program start
// (a failed allocation ends the program), the random seed 0.
void RuntimeStart();

// One link of the exit chain. A module that needs work at program end saves
// the current hook and installs its own; when its hook runs it first puts the
// saved one back, then does its work.
using ExitProc = void (*)();
[[nodiscard]] ExitProc ExitHook();
void SetExitHook(ExitProc hook);
// Program end: takes the current hook, clears it and calls it, until none is left.
void RunExitHooks();

// The exit code of a program ended by a failed allocation (runtime error 203).
inline constexpr int HeapOverflowExitCode = 203;

// From the first driver load on, a failed allocation gives nullptr instead of
// ending the program.
void SetHeapErrorReturnsNil();
// A heap block of size bytes; at a failure nullptr with the hook set, otherwise
// the program ends (runtime error 203, heap overflow).
[[nodiscard]] void* HeapAllocate(size_t size);
void HeapFree(void* block);

void SeedRandomFromClock();
// A number from 0 to n - 1, all equally likely; 0 for n = 0.
[[nodiscard]] uint16_t RandomBelow(uint16_t n);
