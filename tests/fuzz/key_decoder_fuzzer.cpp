// libFuzzer target: any bytes through the key decoder and the keyboard
// buffer. Never a crash, and never a lost key: the same bytes give the same
// keys and mouse reports whether they come at once or in pieces (a read may
// end anywhere), and a key typed after any bytes at all still comes out.
// The first byte chooses how the rest is cut into pieces.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/key_buffer.h"

namespace {
KeyBuffer Buffer;
std::string Out;  // keys and mouse reports in the order they were decoded

void TakeKeys()
{
    while (Buffer.keyCount > 0) Out += std::to_string(KeyBufferTake(Buffer)) + ";";
}

void NoteMouse(int column, int row)
{
    TakeKeys();
    Out += "m" + std::to_string(column) + "," + std::to_string(row) + ";";
}

void DecodeAndTake(long long nowMs, bool ended)
{
    size_t before = 0;
    do {  // again while a full ring held bytes back
        before = Buffer.byteCount;
        KeyBufferDecode(Buffer, nowMs, ended, NoteMouse);
        TakeKeys();
    } while (Buffer.byteCount > 0 && Buffer.byteCount < before);
}

std::string AtOnce(std::string_view bytes)
{
    Out.clear();
    Buffer = KeyBuffer{};
    KeyBufferAdd(Buffer, bytes, 0);
    DecodeAndTake(0, true);
    if (Buffer.byteCount != 0) __builtin_trap();  // the end of input decides everything
    return Out;
}

// Pieces of 1 to 8 bytes, each within the Escape window of the one before.
std::string InPieces(std::string_view bytes, uint8_t seed)
{
    Out.clear();
    Buffer = KeyBuffer{};
    uint32_t state = seed;
    long long nowMs = 0;
    for (size_t at = 0; at < bytes.size();) {
        state = state * 1103515245u + 12345u;
        const size_t piece = 1 + (state >> 16) % 8;
        nowMs += (state >> 8) % EscapeWaitMs;
        KeyBufferAdd(Buffer, bytes.substr(at, piece), nowMs);
        DecodeAndTake(nowMs, false);
        at += piece;
    }
    DecodeAndTake(nowMs, true);
    return Out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 2048) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (AtOnce(bytes) != InPieces(bytes, data[0])) __builtin_trap();
    // Four control bytes end every sequence the decoder knows; the key after
    // them must be the last thing to come out.
    const std::string typedAfter = std::string(bytes) + "\x01\x01\x01\x01Z";
    const std::string out = AtOnce(typedAfter);
    if (out.size() < 3 || out.compare(out.size() - 3, 3, "90;") != 0) __builtin_trap();
    return 0;
}
