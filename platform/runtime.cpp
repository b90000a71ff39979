/*
 * Keeps the runtime's state in one record: the exit-hook chain, whether a failed allocation ends
 * the program, and the random seed. RuntimeStart resets all three, and HeapAllocate ends the run
 * through EndProgram unless SetHeapErrorReturnsNil came first.
 */
#include "platform/runtime.h"

#include <cstdlib>

#include "platform/platform.h"

namespace {
struct RuntimeState {
    ExitProc exitHook = nullptr;
    bool heapErrorReturnsNil = false;
    uint32_t randomSeed = 0;
};
RuntimeState R;
}  // namespace

void RuntimeStart() { R = RuntimeState{}; }

ExitProc ExitHook() { return R.exitHook; }
void SetExitHook(ExitProc hook) { R.exitHook = hook; }

void RunExitHooks()
{
    while (R.exitHook != nullptr) {
        const ExitProc hook = R.exitHook;
        // Cleared before the call, so a hook that puts back the one it saved has that one run
        // next, and a hook that installs nothing ends the loop.
        R.exitHook = nullptr;
        hook();
    }
}

void SetHeapErrorReturnsNil() { R.heapErrorReturnsNil = true; }

void* HeapAllocate(size_t size)
{
    void* block = std::malloc(size);
    if (block == nullptr && !R.heapErrorReturnsNil) EndProgram(HeapOverflowExitCode);
    return block;
}

void HeapFree(void* block) { std::free(block); }

void SeedRandomFromClock()
{
    const DosTime t = TimeOfDay();
    R.randomSeed = (uint32_t{t.hours} << 24) | (uint32_t{t.minutes} << 16) | (uint32_t{t.seconds} << 8) | t.hundredths;
}

uint16_t RandomBelow(uint16_t n)
{
    // The classic 32-bit linear congruential generator; the high bits scale to n.
    R.randomSeed = R.randomSeed * 134775813u + 1u;
    return static_cast<uint16_t>((uint64_t{R.randomSeed} * n) >> 32);
}
