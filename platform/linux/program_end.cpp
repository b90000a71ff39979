// The one way the run ends: exit hooks, sound output, terminal, exit code.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/linux/program_end_host.h"
#include "platform/linux/speaker_host.h"
#include "platform/linux/terminal_host.h"
#include "platform/platform.h"
#include "platform/runtime.h"

namespace {
struct EndState {
    bool ending = false;
};
EndState E;

void GiveBackAtExit() { TerminalGiveBack(true); }

// Reached by an allocation that fails outside HeapAllocate (std::bad_alloc).
[[noreturn]] void EndAtTerminate() { EndProgram(HeapOverflowExitCode); }
}  // namespace

void EndPathsStart()
{
    std::atexit(GiveBackAtExit);
    std::set_terminate(EndAtTerminate);
}

bool ProgramEnding() { return E.ending; }

void EndProgram(int exitCode)
{
    // A second call (a hook failing to allocate) skips the hooks already under way.
    if (!E.ending) {
        E.ending = true;
        RunExitHooks();
        SpeakerShutdown();
    }
    TerminalGiveBack(true);
    std::fflush(nullptr);
    // Everything the run needs done at its end is done; static destructors
    // could only race with a thread some library left running.
    std::_Exit(exitCode);
}
