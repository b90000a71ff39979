// Signal handlers note the signal and wake the input wait through a
// self-pipe; the console and keyboard act on it at their next call, where it
// is safe to write, run the exit hooks and end.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/linux/keyboard_host.h"
#include "platform/linux/program_end_host.h"
#include "platform/linux/signals_host.h"
#include "platform/linux/terminal_host.h"
#include "platform/platform.h"

namespace {
struct SignalState {
    volatile sig_atomic_t pending = 0;  // the first signal noted and not yet acted on
    int wake[2] = {-1, -1};             // self-pipe: read end, write end
};
SignalState G;

constexpr int CtrlBreakExitCode = 255;
constexpr int SignalExitBase = 128;  // the shell's code for a run ended by a signal
// Ending signals: Ctrl-C (Ctrl-Break), a kill, a closed terminal or a closed output pipe.
constexpr std::array<int, 4> EndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
// Signals that end the process on the spot; the terminal is given back first.
constexpr std::array<int, 6> FatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};

// Only async-signal-safe work here: note the signal and wake the waiting poll.
void NoteSignal(int signal)
{
    const int savedErrno = errno;
    if (G.pending == 0) G.pending = signal;
    const char wake = 1;
    if (G.wake[1] >= 0) static_cast<void>(write(G.wake[1], &wake, 1));
    errno = savedErrno;
}

void GiveBackAndDie(int signal)
{
    TerminalGiveBack(false);
    // SA_RESETHAND made the action the default one: delivered again on return.
    raise(signal);
}

void Install(int signal, void (*handler)(int), int flags)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}
}  // namespace

void SignalsStart()
{
    if (pipe2(G.wake, O_NONBLOCK | O_CLOEXEC) != 0) G.wake[0] = G.wake[1] = -1;
    for (const int signal : EndingSignals) Install(signal, NoteSignal, SA_RESTART);
    for (const int signal : FatalSignals) Install(signal, GiveBackAndDie, SA_RESETHAND);
}

int SignalWakeFd() { return G.wake[0]; }

void DrainSignalWake()
{
    char drained[32];
    while (G.wake[0] >= 0 && read(G.wake[0], drained, sizeof drained) > 0) {}
}

void ServicePendingSignal()
{
    if (G.pending == 0 || ProgramEnding()) return;
    const int signal = G.pending;
    G.pending = 0;
    DrainSignalWake();
    if (signal != SIGINT) EndProgram(SignalExitBase + signal);
    KeyboardFlush();
    ConsoleWrite(MakeText("^C\r\n"));
    EndProgram(CtrlBreakExitCode);
}
