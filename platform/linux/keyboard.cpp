// The keyboard: bytes from standard input (a raw terminal or a pipe) decoded
// into a small keystroke buffer, as the BIOS keeps one. Input is taken in
// whenever it arrives, also during DelayMs, so that every byte is stamped
// with its arrival and an Escape is decided within its own window.
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/key_buffer.h"
#include "platform/linux/audio_sink.h"
#include "platform/linux/keyboard_host.h"
#include "platform/linux/mouse_host.h"
#include "platform/linux/signals_host.h"
#include "platform/linux/terminal_host.h"
#include "platform/platform.h"

namespace {
constexpr uint8_t Enter = 13;
constexpr int64_t NsPerSecond = 1'000'000'000;

struct KeyboardState {
    KeyBuffer buffer;
    bool ended = false;  // standard input has reached its end (or hung up)
};
KeyboardState K;

void Decode() { KeyBufferDecode(K.buffer, MonotonicMs(), K.ended, MousePointerReport); }

// Standard input may still give bytes that the buffer can take (not while
// the terminal is another job's: reading it would stop the run).
bool Readable() { return !K.ended && !TerminalInputAway() && KeyBufferRoom(K.buffer) > 0; }

// Reads and decodes everything standard input has ready, without waiting,
// end of input included: a burst of mouse reports never hides a key behind it.
void ReadReady()
{
    for (;;) {
        Decode();
        if (!Readable()) return;
        pollfd ready{0, POLLIN, 0};
        if (poll(&ready, 1, 0) <= 0) return;
        if ((ready.revents & POLLNVAL) != 0) {
            K.ended = true;
            continue;
        }
        char chunk[4096];
        const ssize_t got = read(0, chunk, std::min(sizeof chunk, KeyBufferRoom(K.buffer)));
        if (got > 0) {
            KeyBufferAdd(K.buffer, std::string_view(chunk, static_cast<size_t>(got)), MonotonicMs());
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            K.ended = true;
        } else if (errno == EAGAIN) {
            return;
        }
    }
}

// A sequence cut short is decided within its own window, counted from its
// arrival: the rest of the window is waited out here, or its next bytes.
void Settle()
{
    const long long until = KeyBufferUndecidedUntilMs(K.buffer);
    while (K.buffer.keyCount == 0 && KeyBufferUndecidedUntilMs(K.buffer) >= 0) {
        const long long left = until - MonotonicMs();
        if (left > 0 && Readable()) {
            pollfd ready{0, POLLIN, 0};
            static_cast<void>(poll(&ready, 1, static_cast<int>(left)));
        }
        ReadReady();
        if (left <= 0) return;
    }
}

void Pump()
{
    ReadReady();
    Settle();
}

// Nothing buffered and nothing more will come.
bool Exhausted() { return K.ended && KeyBufferEmpty(K.buffer); }

// Sleeps until input or a signal may be there, at most maxMs (-1: no limit).
void Wait(int maxMs)
{
    const long long until = KeyBufferUndecidedUntilMs(K.buffer);
    if (until >= 0) {  // a sequence cut short is taken as it is once its wait is over
        const long long left = std::max(0LL, until - MonotonicMs());
        maxMs = maxMs < 0 ? static_cast<int>(left) : std::min(maxMs, static_cast<int>(left));
    }
    pollfd ready[2] = {{SignalWakeFd(), POLLIN, 0}, {0, POLLIN, 0}};
    const nfds_t count = Readable() ? 2 : 1;
    if (poll(ready, count, maxMs) > 0 && (ready[0].revents & POLLIN) != 0) DrainSignalWake();
}

// One whole keystroke, waiting for it; Enter when no key will ever come.
uint16_t WaitKeystroke()
{
    for (;;) {
        ServicePendingSignal();
        Pump();
        if (K.buffer.keyCount > 0) return KeyBufferTake(K.buffer);
        if (Exhausted()) return Enter;
        Wait(-1);
    }
}
}  // namespace

void KeyboardPushBytes(std::string_view bytes) { KeyBufferAdd(K.buffer, bytes, MonotonicMs()); }

void KeyboardFlush() { K.buffer = KeyBuffer{}; }

bool SleepTakingInput(int64_t deadlineNs)
{
    for (;;) {
        const int64_t left = deadlineNs - MonotonicNs();
        if (left <= 0) return true;
        pollfd ready[2] = {{SignalWakeFd(), POLLIN, 0}, {0, POLLIN, 0}};
        const timespec timeout{static_cast<time_t>(left / NsPerSecond), static_cast<long>(left % NsPerSecond)};
        if (ppoll(ready, Readable() ? 2 : 1, &timeout, nullptr) <= 0) continue;
        if ((ready[0].revents & POLLIN) != 0) {
            DrainSignalWake();
            return false;
        }
        if (ready[1].revents != 0) ReadReady();
    }
}

bool KeyWaiting()
{
    ServicePendingSignal();
    if (K.buffer.pendingScan != 0) return true;
    Pump();
    return K.buffer.keyCount > 0;
}

uint8_t ReadKeyChar()
{
    ServicePendingSignal();
    if (K.buffer.pendingScan != 0) return KeyBufferTakeScan(K.buffer);
    return KeyBufferFirstCode(K.buffer, WaitKeystroke());
}

uint16_t TakeKeyOrButton()
{
    if (K.buffer.pendingScan != 0) return static_cast<uint16_t>(KeyBufferTakeScan(K.buffer) << 8);
    return WaitKeystroke();
}

bool InputEnded()
{
    ReadReady();
    return Exhausted();
}

void AwaitInput(uint16_t maxMs)
{
    ServicePendingSignal();
    Pump();
    if (K.buffer.keyCount > 0 || K.buffer.pendingScan != 0) return;
    Wait(maxMs);
    Pump();
    ServicePendingSignal();
}
