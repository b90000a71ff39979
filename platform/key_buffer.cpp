/*
 * Holds raw input bytes and a ring of keystrokes decoded from them. KeyBufferAdd appends bytes,
 * KeyBufferDecode turns them through DecodeKeyBytes into keystrokes and mouse reports, and
 * KeyBufferTake hands keystrokes out oldest first. lastArrivalMs times the wait before a lone
 * Escape counts as a key.
 */
#include "platform/key_buffer.h"

#include <algorithm>
#include <cstring>

#include "platform/key_decoder.h"

size_t KeyBufferRoom(const KeyBuffer& buffer)
{
    // A full ring takes no bytes, so further input waits outside the buffer.
    return buffer.keyCount == buffer.keys.size() ? 0 : buffer.bytes.size() - buffer.byteCount;
}

void KeyBufferAdd(KeyBuffer& buffer, std::string_view bytes, long long arrivalMs)
{
    const size_t count = std::min(bytes.size(), buffer.bytes.size() - buffer.byteCount);
    if (count == 0) return;
    std::memcpy(buffer.bytes.data() + buffer.byteCount, bytes.data(), count);
    buffer.byteCount += count;
    buffer.lastArrivalMs = arrivalMs;
}

void KeyBufferDecode(KeyBuffer& buffer, long long nowMs, bool ended, MouseReportFn report)
{
    // With lastArrivalMs at 1000, a cut-short sequence is still awaited at 1049 and decided at
    // 1050.
    const bool complete = ended || nowMs - buffer.lastArrivalMs >= EscapeWaitMs;
    size_t start = 0;
    while (buffer.keyCount < buffer.keys.size() && start < buffer.byteCount) {
        const KeyDecode d =
            DecodeKeyBytes(std::string_view(buffer.bytes.data() + start, buffer.byteCount - start), complete);
        if (d.kind == KeyDecode::Kind::Incomplete) break;
        start += d.taken;
        if (d.kind == KeyDecode::Kind::Key)
            buffer.keys[(buffer.keyFirst + buffer.keyCount++) % buffer.keys.size()] = d.keystroke;
        if (d.kind == KeyDecode::Kind::Mouse && report != nullptr) report(d.column, d.row);
    }
    // Consumed bytes leave from the front; the source and destination overlap, so memmove is
    // needed.
    std::memmove(buffer.bytes.data(), buffer.bytes.data() + start, buffer.byteCount - start);
    buffer.byteCount -= start;
}

long long KeyBufferUndecidedUntilMs(const KeyBuffer& buffer)
{
    if (buffer.byteCount == 0 || buffer.keyCount == buffer.keys.size()) return -1;
    return buffer.lastArrivalMs + EscapeWaitMs;
}

bool KeyBufferEmpty(const KeyBuffer& buffer)
{
    return buffer.byteCount == 0 && buffer.keyCount == 0 && buffer.pendingScan == 0;
}

uint8_t KeyBufferFirstCode(KeyBuffer& buffer, uint16_t keystroke)
{
    // An extended key's scan code sits in the high byte: Up, 72 << 8, reads as 0 now and 72 on the
    // next read.
    if (keystroke <= 0xFF) return static_cast<uint8_t>(keystroke);
    buffer.pendingScan = static_cast<uint8_t>(keystroke >> 8);
    return 0;
}

uint8_t KeyBufferTakeScan(KeyBuffer& buffer)
{
    const uint8_t scan = buffer.pendingScan;
    buffer.pendingScan = 0;
    return scan;
}

uint16_t KeyBufferTake(KeyBuffer& buffer)
{
    if (buffer.keyCount == 0) return 0;
    const uint16_t keystroke = buffer.keys[buffer.keyFirst];
    buffer.keyFirst = (buffer.keyFirst + 1) % buffer.keys.size();
    --buffer.keyCount;
    return keystroke;
}
