// The key decoder and the keyboard buffer: bytes as a terminal or a pipe
// sends them, in chunks at given moments, to the keystrokes and mouse reports
// that come out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_buffer.h"
#include "platform/key_decoder.h"

namespace {
struct Chunk {
    long long atMs;
    std::string bytes;
};

KeyBuffer Buffer;
std::string Out;

// What comes out, in order: a character key as its code, an extended key as
// "x" and its scan code, a mouse report as "m" and its cell.
void TakeKeys()
{
    while (Buffer.keyCount > 0) {
        const uint16_t key = KeyBufferTake(Buffer);
        Out += (key > 0xFF ? "x" + std::to_string(key >> 8) : std::to_string(key)) + " ";
    }
}

void NoteMouse(int column, int row)
{
    TakeKeys();
    Out += "m" + std::to_string(column) + "," + std::to_string(row) + " ";
}

std::string Decoded(const std::vector<Chunk>& chunks, long long decodeAtMs, bool ended)
{
    Buffer = KeyBuffer{};
    Out.clear();
    for (const Chunk& chunk : chunks) {
        KeyBufferAdd(Buffer, chunk.bytes, chunk.atMs);
        KeyBufferDecode(Buffer, chunk.atMs, false, NoteMouse);
        TakeKeys();
    }
    KeyBufferDecode(Buffer, decodeAtMs, ended, NoteMouse);
    TakeKeys();
    if (Buffer.byteCount > 0) Out += "(" + std::to_string(Buffer.byteCount) + " waiting)";
    return Out;
}
}  // namespace

TEST(KeyDecoder, BytesBecomeKeysAndMouseReports)
{
    const struct {
        std::vector<Chunk> chunks;
        long long decodeAtMs;
        bool ended;
        const char* expected;
    } cases[] = {
        {{{0, "a\r"}}, 0, false, "97 13 "},
        {{{0, std::string("\x7f\x00", 2)}}, 0, false, "8 x3 "},  // Backspace as DEL; Ctrl-@
        {{{0, "\x1bOP\x1b[15~\x1b[24~\x1b[[A"}}, 0, false, "x59 x63 x134 x59 "},
        {{{0, "\x1b[A\x1b[1;5B\x1b[H\x1b[4~\x1b[6~"}}, 0, false, "x72 x80 x71 x79 x81 "},
        // A lone Escape: undecided within its window, the Escape key after it
        // or as soon as the input has ended.
        {{{0, "\x1b"}}, 49, false, "(1 waiting)"},
        {{{0, "\x1b"}}, 50, false, "27 "},
        {{{0, "\x1b"}}, 0, true, "27 "},
        {{{0, "\x1bx"}}, 0, false, "27 120 "},
        // A sequence split across reads is one key when its rest comes in time.
        {{{0, "\x1b["}, {30, "2"}, {60, "1~"}}, 60, false, "x68 "},
        {{{0, "\x1b[<35;1"}, {5, "0;5M"}}, 5, false, "m10,5 "},
        {{{0, "\x1b["}}, 50, false, "27 91 "},
        // Mouse reports mixed in: every key still comes out, in order.
        {{{0, "\x1b[<35;1;1Mx\x1b[<35;2;2M\x1b[<0;3;4my"}}, 0, false, "m1,1 120 m2,2 m3,4 121 "},
        {{{0, "\x1b[M !!z"}}, 0, false, "122 "},    // X10 mouse form: dropped
        {{{0, "\x1b[12;40Rq"}}, 0, false, "113 "},  // a cursor position answer is no key
        {{{0, "\x1b[" + std::string(40, '1') + "~k"}}, 0, false, "49 49 49 49 49 49 49 49 49 49 126 107 "},
        // UTF-8 characters to code page 437, also when split.
        {{{0, "\xc3\xa5\xc3\xa9\xe2\x82\xac"}}, 0, false, "134 130 63 "},
        {{{0, "\xc3"}, {3, "\xb6"}}, 3, false, "148 "},
        {{{0, "\xc3"}}, 0, true, "63 "},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const Chunk& chunk : c.chunks) shown += chunk.bytes + "|";
        EXPECT_EQ(Decoded(c.chunks, c.decodeAtMs, c.ended), c.expected) << shown;
    }
}

TEST(KeyDecoder, AFullRingLeavesTheRestWaitingUnlost)
{
    KeyBuffer buffer;
    const std::string typed = "abcdefghijklmnopqrstuvwxyz";
    KeyBufferAdd(buffer, typed, 0);
    KeyBufferDecode(buffer, 0, false, nullptr);
    EXPECT_EQ(KeyBufferRoom(buffer), 0u);
    std::string out;
    while (buffer.keyCount > 0) {
        out += static_cast<char>(KeyBufferTake(buffer));
        KeyBufferDecode(buffer, 0, false, nullptr);
    }
    EXPECT_EQ(out, typed);
}
