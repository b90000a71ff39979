// Signal handlers note the signal and wake the input wait through a
// self-pipe; the console and keyboard act on it at their next call, where it
// is safe to write, run the exit hooks and end. A signal that ends the run
// otherwise (SIGTERM, a closed terminal, SIGUSR1, ...) also ends any sleep at
// once.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/linux/console_host.h"
#include "platform/linux/keyboard_host.h"
#include "platform/linux/program_end_host.h"
#include "platform/linux/signals_host.h"
#include "platform/linux/terminal_host.h"
#include "platform/platform.h"

namespace {
struct SignalState {
    volatile sig_atomic_t pending = 0;    // the first ending signal noted and not yet acted on
    volatile sig_atomic_t continued = 0;  // the run was continued after a stop
    int wake[2] = {-1, -1};               // self-pipe: read end, write end
};
SignalState G;

constexpr int CtrlBreakExitCode = 255;
constexpr int SignalExitBase = 128;  // the shell's code for a run ended by a signal
// Signals whose default is to end the process: the run ends through its exit
// hooks (Ctrl-C as Ctrl-Break). The real-time signals are added at start-up.
constexpr std::array<int, 14> EndingSignals = {SIGINT,  SIGTERM,   SIGHUP,  SIGPIPE, SIGUSR1,   SIGUSR2, SIGALRM,
                                               SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSTKFLT, SIGPWR,  SIGXCPU};
// Signals of a fault: the process ends on the spot; the terminal is given back first.
constexpr std::array<int, 8> FatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};

void Wake()
{
    const char wake = 1;
    if (G.wake[1] >= 0) static_cast<void>(write(G.wake[1], &wake, 1));
}

// Only async-signal-safe work here: note the signal and wake the waiting poll.
void NoteSignal(int signal)
{
    const int savedErrno = errno;
    if (G.pending == 0) G.pending = signal;
    Wake();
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

// Ctrl-Z: the terminal goes back to the shell as it was found, then the
// process stops as the default action would stop it.
void Suspend(int)
{
    const int savedErrno = errno;
    // A shell script running the program stops at once, and the shell may
    // take the terminal before the modes are given back: with SIGTTOU held
    // the terminal takes them from a background job too, instead of stopping
    // it halfway.
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &before);
    TerminalSuspend();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    Install(SIGTSTP, SIG_DFL, 0);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);
    raise(SIGTSTP);  // stops here until SIGCONT
    Install(SIGTSTP, Suspend, SA_RESTART);
    errno = savedErrno;
}

// The console takes the terminal again at its next call (fg), or not while
// the run stays in the background (bg).
void NoteContinued(int)
{
    const int savedErrno = errno;
    G.continued = 1;
    Wake();
    errno = savedErrno;
}

// A signal ignored when the run started (nohup's SIGHUP, SIGINT of a
// background job in a script) stays ignored.
bool IgnoredOnEntry(int signal)
{
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void InstallUnlessIgnored(int signal, void (*handler)(int), int flags)
{
    if (!IgnoredOnEntry(signal)) Install(signal, handler, flags);
}
}  // namespace

void SignalsStart()
{
    if (pipe2(G.wake, O_NONBLOCK | O_CLOEXEC) != 0) G.wake[0] = G.wake[1] = -1;
    for (const int signal : EndingSignals) InstallUnlessIgnored(signal, NoteSignal, SA_RESTART);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) InstallUnlessIgnored(signal, NoteSignal, SA_RESTART);
    for (const int signal : FatalSignals) InstallUnlessIgnored(signal, GiveBackAndDie, SA_RESETHAND);
    InstallUnlessIgnored(SIGTSTP, Suspend, SA_RESTART);
    Install(SIGCONT, NoteContinued, SA_RESTART);
}

int SignalWakeFd() { return G.wake[0]; }

void DrainSignalWake()
{
    char drained[32];
    while (G.wake[0] >= 0 && read(G.wake[0], drained, sizeof drained) > 0) {
    }
}

void ServiceContinue()
{
    if (G.continued == 0) return;
    G.continued = 0;
    if (TerminalTakeBack()) ConsoleTakenBack();
}

void ServiceEndingSignal()
{
    ServiceContinue();
    if (G.pending == 0 || G.pending == SIGINT || ProgramEnding()) return;
    const int signal = G.pending;
    G.pending = 0;
    DrainSignalWake();
    EndProgram(SignalExitBase + signal);
}

void ServicePendingSignal()
{
    ServiceEndingSignal();
    if (G.pending == 0 || ProgramEnding()) return;
    G.pending = 0;
    DrainSignalWake();
    KeyboardFlush();
    ConsoleWrite(MakeText("^C\r\n"));
    EndProgram(CtrlBreakExitCode);
}
