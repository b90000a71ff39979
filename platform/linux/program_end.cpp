// The one way the run ends: exit hooks, sound output, terminal, exit code.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "platform/linux/program_end_host.h"
#include "platform/linux/speaker_host.h"
#include "platform/linux/terminal_host.h"
#include "platform/platform.h"
#include "platform/runtime.h"

namespace {
struct EndState {
    bool ending = false;
    std::string failure;  // told at the end; empty when told already
    int failureExitCode = 0;
};
EndState E;

constexpr int ClosedPipeExitCode = 128 + SIGPIPE;  // as the signal would have ended it

void Tell(const std::string& text)
{
    const std::string line = "tiralo: " + text + "\n";
    static_cast<void>(write(2, line.data(), line.size()));
}

// A failed write to standard output is told, as the GNU tools do, except a
// closed pipe (a pager that quit), which ends quietly.
int ExitCodeAfterFailures(int exitCode)
{
    const int outputError = TerminalWriteError();
    if (outputError == EPIPE) return exitCode == 0 ? ClosedPipeExitCode : exitCode;
    if (outputError != 0)
        NoteRunFailure(std::string("standard output: ") + std::strerror(outputError), OutputFailedExitCode);
    if (!E.failure.empty()) Tell(E.failure);
    return exitCode == 0 && E.failureExitCode != 0 ? E.failureExitCode : exitCode;
}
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

void NoteRunFailure(const std::string& text, int exitCode)
{
    if (E.failureExitCode != 0) return;
    E.failure = text;
    E.failureExitCode = exitCode;
}

// Exported from the program: the driver's sink calls it as well as the program's.
extern "C" [[gnu::visibility("default")]] void TiraloRecordingFailed() { NoteRunFailure({}, OutputFailedExitCode); }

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
    exitCode = ExitCodeAfterFailures(exitCode);
    // Everything the run needs done at its end is done; static destructors
    // could only race with a thread some library left running.
    std::_Exit(exitCode);
}
