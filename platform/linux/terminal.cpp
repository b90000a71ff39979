// The terminal device: modes taken at start-up and given back at the end, and
// the one place that writes to standard output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/linux/keyboard_host.h"
#include "platform/linux/terminal_host.h"

namespace {
struct TerminalState {
    bool output = false;     // standard output is a terminal of this job
    bool input = false;      // standard input is a terminal of this job
    bool inputAway = false;  // standard input is a terminal of another job: never read
    bool rawWanted = false;  // the modes are taken whenever this job has the terminal
    termios saved{};
    termios raw{};
    int writeError = 0;  // the first failed write to standard output (errno)
    // Read by TerminalGiveBack and TerminalSuspend, which may run in a signal handler.
    volatile sig_atomic_t rawTaken = 0;  // standard input's modes changed; saved holds the originals
    volatile sig_atomic_t alternateScreen = 0;
    volatile sig_atomic_t scrollRegion = 0;
    volatile sig_atomic_t regionTop = 0, regionBottom = 0;
    volatile sig_atomic_t mouseReporting = 0;
    volatile sig_atomic_t suspended = 0;  // given back for a stop; taken again at the continue
};
TerminalState T;

constexpr int ReplyWaitMs = 100;  // longest wait for the terminal to answer a query
constexpr TerminalSize DefaultSize = {80, 25};
constexpr std::string_view CursorQuery = "\x1b[6n";

void Append(char* out, size_t& used, size_t capacity, std::string_view piece)
{
    if (used + piece.size() > capacity) return;
    std::memcpy(out + used, piece.data(), piece.size());
    used += piece.size();
}

// Signal-safe: write and poll only. Returns 0, or the errno of the failure.
int WriteAll(int fd, const char* bytes, size_t count)
{
    const int savedErrno = errno;
    int failure = 0;
    while (count > 0 && failure == 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<size_t>(written);
        } else if (written < 0 && errno == EAGAIN) {
            pollfd ready{fd, POLLOUT, 0};
            if (poll(&ready, 1, ReplyWaitMs) <= 0) failure = EAGAIN;
        } else if (written < 0 && errno != EINTR) {
            failure = written < 0 ? errno : EIO;
        }
    }
    errno = savedErrno;
    return failure;
}

// The terminal on fd belongs to this job: it is in the foreground (or is not
// this session's terminal at all). A background job that changed the modes,
// or read keys, would be stopped by the terminal (SIGTTOU, SIGTTIN).
bool OwnJob(int fd)
{
    const pid_t foreground = tcgetpgrp(fd);
    return foreground == -1 || foreground == getpgrp();
}

void SendModes(bool on)
{
    char out[96];
    size_t used = 0;
    if (T.alternateScreen) Append(out, used, sizeof out, on ? "\x1b[?1049h" : "\x1b[?1049l");
    if (T.scrollRegion && on) {
        char region[32];
        const int length = std::snprintf(region, sizeof region, "\x1b[%d;%dr", static_cast<int>(T.regionTop),
                                         static_cast<int>(T.regionBottom));
        if (length > 0) Append(out, used, sizeof out, std::string_view(region, static_cast<size_t>(length)));
    }
    // Resetting the region homes the cursor: keep it where it is.
    if (T.scrollRegion && !on)
        Append(out, used, sizeof out,
               "\x1b"
               "7\x1b[r\x1b"
               "8");
    if (!on) Append(out, used, sizeof out, "\x1b[0m");
    if (T.mouseReporting) Append(out, used, sizeof out, on ? "\x1b[?1003h\x1b[?1006h" : "\x1b[?1006l\x1b[?1003l");
    if (!on) Append(out, used, sizeof out, "\x1b[?25h");
    static_cast<void>(WriteAll(1, out, used));
}

// Finds a cursor position report "ESC [ row ; column R" and takes it out of bytes.
bool TakeCursorReport(std::string& bytes, int& row, int& column)
{
    for (size_t start = bytes.find("\x1b["); start != std::string::npos; start = bytes.find("\x1b[", start + 1)) {
        size_t i = start + 2;
        int numbers[2] = {0, 0};
        bool ok = true;
        for (int n = 0; n < 2 && ok; ++n) {
            const size_t digits = i;
            while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && i - digits < 5)
                numbers[n] = numbers[n] * 10 + (bytes[i++] - '0');
            ok = i > digits && i < bytes.size() && bytes[i] == (n == 0 ? ';' : 'R');
            ++i;
        }
        if (ok) {
            row = numbers[0];
            column = numbers[1];
            bytes.erase(start, i - start);
            return true;
        }
    }
    return false;
}

// Asks on fd's terminal and reads its answer; other bytes read stay in bytes.
bool AskCursorPlace(int fd, std::string& bytes, int& row, int& column)
{
    WriteAll(fd == 0 ? 1 : fd, CursorQuery.data(), CursorQuery.size());
    const long long deadline = MonotonicMs() + ReplyWaitMs;
    while (!TakeCursorReport(bytes, row, column)) {
        const long long left = deadline - MonotonicMs();
        pollfd ready{fd, POLLIN, 0};
        if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) return false;
        char chunk[64];
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) return false;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    return true;
}

// Reads and drops input until the terminal answers a cursor query: the answer
// comes after every mouse report sent before it.
void SettleInput()
{
    WriteAll(1, CursorQuery.data(), CursorQuery.size());
    const long long deadline = MonotonicMs() + ReplyWaitMs;
    for (;;) {
        const long long left = deadline - MonotonicMs();
        pollfd ready{0, POLLIN, 0};
        if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) return;
        char chunk[64];
        const ssize_t got = read(0, chunk, sizeof chunk);
        if (got <= 0 || std::memchr(chunk, 'R', static_cast<size_t>(got)) != nullptr) return;
    }
}

}  // namespace

long long MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void SecureStandardDescriptors()
{
    // A descriptor closed by the caller would otherwise be taken by the next
    // open (the signal pipe, a WAV file) and have the program's screen or keys
    // mixed up with it.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}

void TerminalStart()
{
    T.output = isatty(1) == 1 && OwnJob(1);
    T.input = isatty(0) == 1 && OwnJob(0);
    T.inputAway = isatty(0) == 1 && !T.input;
    // The modes belong to whoever shows the output: with the output in a pipe
    // (a pager reading it) they are left alone.
    if (!T.output || !T.input || tcgetattr(0, &T.saved) != 0) return;
    T.raw = T.saved;
    T.raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    // ISIG stays: Ctrl-C is the SIGINT that the console turns into Ctrl-Break,
    // and Ctrl-Z suspends the run (the terminal is given back meanwhile).
    // Ctrl-\ is a plain key, as on the PC, rather than a core dump.
    T.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    T.raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    T.raw.c_cc[VMIN] = 1;
    T.raw.c_cc[VTIME] = 0;
    T.rawWanted = true;
    T.rawTaken = tcsetattr(0, TCSANOW, &T.raw) == 0;
}

bool TerminalOutput() { return T.output; }
bool TerminalInput() { return T.input; }
bool TerminalInputAway() { return T.inputAway || T.suspended; }

TerminalSize TerminalWindowSize()
{
    winsize size{};
    if (ioctl(1, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return DefaultSize;
    return {size.ws_col, size.ws_row};
}

bool TerminalCursorPlace(int& row, int& column)
{
    if (!T.output) return false;
    std::string bytes;
    if (T.input) {
        const bool found = AskCursorPlace(0, bytes, row, column);
        KeyboardPushBytes(bytes);
        return found;
    }
    // Keys come from elsewhere: ask on a descriptor of our own, briefly without
    // echo, so that the answer is neither shown nor left for the next program.
    const char* name = ttyname(1);
    const int fd = name != nullptr ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (fd < 0) return false;
    termios saved{};
    bool found = false;
    if (tcgetattr(fd, &saved) == 0) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        quiet.c_cc[VMIN] = 0;
        quiet.c_cc[VTIME] = 0;
        if (tcsetattr(fd, TCSANOW, &quiet) == 0) {
            found = AskCursorPlace(fd, bytes, row, column);
            tcsetattr(fd, TCSAFLUSH, &saved);
        }
    }
    close(fd);
    return found;
}

void TerminalSend(std::string_view bytes)
{
    if (T.suspended) return;  // the terminal is the shell's until the run continues
    const int failure = WriteAll(1, bytes.data(), bytes.size());
    if (T.writeError == 0) T.writeError = failure;
}

int TerminalWriteError() { return T.writeError; }

void TerminalAlternateScreen(bool on)
{
    if (!T.output) return;
    TerminalSend(on ? "\x1b[?1049h" : "\x1b[?1049l");
    T.alternateScreen = on;
}

void TerminalScrollRegion(int top, int bottom, int rows)
{
    if (!T.output) return;
    const bool whole = top == 1 && bottom == rows;
    if (whole && !T.scrollRegion) return;
    TerminalSend(whole ? std::string("\x1b[r") : "\x1b[" + std::to_string(top) + ';' + std::to_string(bottom) + 'r');
    T.regionTop = top;
    T.regionBottom = bottom;
    T.scrollRegion = !whole;
}

void TerminalMouseReporting(bool on)
{
    if (!T.output) return;
    // Any-motion tracking (1003) in the SGR encoding (1006).
    TerminalSend(on ? "\x1b[?1003h\x1b[?1006h" : "\x1b[?1006l\x1b[?1003l");
    T.mouseReporting = on;
}

void TerminalSuspend()
{
    if (T.suspended) return;
    if (T.output) SendModes(false);
    // At once, not after the output drains: the shell takes over meanwhile.
    if (T.rawTaken) tcsetattr(0, TCSANOW, &T.saved);
    T.rawTaken = 0;
    T.suspended = 1;
}

bool TerminalTakeBack()
{
    if (!T.suspended) return false;
    if ((T.output && !OwnJob(1)) || (T.rawWanted && !OwnJob(0))) return false;  // continued in the background
    T.suspended = 0;
    if (T.rawWanted) T.rawTaken = tcsetattr(0, TCSANOW, &T.raw) == 0;
    if (T.output) SendModes(true);
    return true;
}

void TerminalGiveBack(bool settle)
{
    const bool mouseWasOn = T.mouseReporting != 0;
    if (T.output && !T.suspended) SendModes(false);
    T.alternateScreen = 0;
    T.scrollRegion = 0;
    T.mouseReporting = 0;
    if (!T.rawTaken) return;
    if (settle && mouseWasOn) SettleInput();
    // After mouse reporting, what is still unread is reports: flush them.
    while (tcsetattr(0, mouseWasOn ? TCSAFLUSH : TCSADRAIN, &T.saved) != 0 && errno == EINTR) {
    }
    T.rawTaken = 0;
}
