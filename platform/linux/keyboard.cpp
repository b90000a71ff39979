// The keyboard: bytes from standard input (a raw terminal or a pipe) decoded
// into a small keystroke buffer, as the BIOS keeps one.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/linux/key_decoder_host.h"
#include "platform/linux/keyboard_host.h"
#include "platform/linux/mouse_host.h"
#include "platform/linux/signals_host.h"
#include "platform/linux/terminal_host.h"
#include "platform/platform.h"

namespace {
constexpr size_t KeyBufferSize = 16;  // keystrokes; input beyond waits unread
constexpr int EscapeWaitMs = 50;      // a sequence's bytes arrive closer together than this
constexpr uint8_t Enter = 13;

struct KeyboardState {
    std::array<char, 256> bytes{};  // read, not yet decoded: [byteStart, byteEnd)
    size_t byteStart = 0, byteEnd = 0;
    long long lastArrivalMs = 0;
    std::array<uint16_t, KeyBufferSize> keys{};  // ring of keystrokes (see KeyDecode)
    size_t keyFirst = 0, keyCount = 0;
    uint8_t pendingScan = 0;  // the second half of an extended key ReadKeyChar gave 0 for
    bool ended = false;       // standard input has reached its end (or hung up)
};
KeyboardState K;

void AddBytes(const char* bytes, size_t count)
{
    if (K.byteStart > 0) {
        std::memmove(K.bytes.data(), K.bytes.data() + K.byteStart, K.byteEnd - K.byteStart);
        K.byteEnd -= K.byteStart;
        K.byteStart = 0;
    }
    count = std::min(count, K.bytes.size() - K.byteEnd);
    std::memcpy(K.bytes.data() + K.byteEnd, bytes, count);
    K.byteEnd += count;
    K.lastArrivalMs = MonotonicMs();
}

// Reads what standard input has ready, without waiting.
void ReadReady()
{
    if (K.ended || K.byteEnd - K.byteStart >= K.bytes.size() / 2) return;
    pollfd ready{0, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) return;
    if ((ready.revents & POLLNVAL) != 0) {
        K.ended = true;
        return;
    }
    char chunk[128];
    const ssize_t got = read(0, chunk, sizeof chunk);
    if (got > 0) {
        AddBytes(chunk, static_cast<size_t>(got));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        K.ended = true;
    }
}

void Decode()
{
    while (K.keyCount < K.keys.size() && K.byteStart < K.byteEnd) {
        const bool complete = K.ended || MonotonicMs() - K.lastArrivalMs >= EscapeWaitMs;
        const KeyDecode d = DecodeKeyBytes(
            std::string_view(K.bytes.data() + K.byteStart, K.byteEnd - K.byteStart), complete);
        if (d.kind == KeyDecode::Kind::Incomplete) return;
        K.byteStart += d.taken;
        if (d.kind == KeyDecode::Kind::Key) K.keys[(K.keyFirst + K.keyCount++) % K.keys.size()] = d.keystroke;
        if (d.kind == KeyDecode::Kind::Mouse) MousePointerReport(d.column, d.row);
    }
}

void Pump()
{
    ReadReady();
    Decode();
}

// Nothing buffered and nothing more will come.
bool Exhausted() { return K.ended && K.byteStart == K.byteEnd && K.keyCount == 0 && K.pendingScan == 0; }

// Sleeps until input or a signal may be there, at most maxMs (-1: no limit).
void Wait(int maxMs)
{
    if (K.byteStart < K.byteEnd) {  // a sequence cut short is taken as it is once its wait is over
        const long long left = std::max(0LL, K.lastArrivalMs + EscapeWaitMs - MonotonicMs());
        maxMs = maxMs < 0 ? static_cast<int>(left) : std::min(maxMs, static_cast<int>(left));
    }
    pollfd ready[2] = {{SignalWakeFd(), POLLIN, 0}, {0, POLLIN, 0}};
    const nfds_t count = K.ended || K.keyCount == K.keys.size() ? 1 : 2;
    if (poll(ready, count, maxMs) > 0 && (ready[0].revents & POLLIN) != 0) DrainSignalWake();
}

// One whole keystroke, waiting for it; Enter when no key will ever come.
uint16_t WaitKeystroke()
{
    for (;;) {
        ServicePendingSignal();
        Pump();
        if (K.keyCount > 0) {
            const uint16_t keystroke = K.keys[K.keyFirst];
            K.keyFirst = (K.keyFirst + 1) % K.keys.size();
            --K.keyCount;
            return keystroke;
        }
        if (Exhausted()) return Enter;
        Wait(-1);
    }
}
}  // namespace

void KeyboardPushBytes(std::string_view bytes) { AddBytes(bytes.data(), bytes.size()); }

void KeyboardFlush()
{
    K.byteStart = K.byteEnd = 0;
    K.keyCount = 0;
    K.pendingScan = 0;
}

bool KeyWaiting()
{
    ServicePendingSignal();
    if (K.pendingScan != 0) return true;
    Pump();
    return K.keyCount > 0;
}

uint8_t ReadKeyChar()
{
    ServicePendingSignal();
    if (K.pendingScan != 0) {
        const uint8_t scan = K.pendingScan;
        K.pendingScan = 0;
        return scan;
    }
    const uint16_t keystroke = WaitKeystroke();
    if (keystroke <= 0xFF) return static_cast<uint8_t>(keystroke);
    K.pendingScan = static_cast<uint8_t>(keystroke >> 8);
    return 0;
}

uint16_t TakeKeyOrButton()
{
    if (K.pendingScan != 0) {
        const uint16_t keystroke = static_cast<uint16_t>(K.pendingScan << 8);
        K.pendingScan = 0;
        return keystroke;
    }
    return WaitKeystroke();
}

bool InputEnded()
{
    Pump();
    return Exhausted();
}

void AwaitInput(uint16_t maxMs)
{
    ServicePendingSignal();
    Pump();
    if (K.keyCount > 0 || K.pendingScan != 0) return;
    Wait(maxMs);
    Pump();
    ServicePendingSignal();
}
