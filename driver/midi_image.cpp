#include "driver/midi_image.h"

#include <cstring>

namespace {

constexpr size_t ChunkHeaderBytes = 8;  // four-letter kind, 32-bit big-endian length

uint32_t BigEndian32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A chunk kind is four printable ASCII letters; anything else means the walk
// has left the image, and reading on would wander through foreign memory.
bool IsChunkKind(const uint8_t* p)
{
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7E) return false;
    return true;
}

}  // namespace

size_t MidiImageLength(const uint8_t* image)
{
    if (image == nullptr || std::memcmp(image, "MThd", 4) != 0) return 0;
    uint32_t headerLength = BigEndian32(image + 4);
    if (headerLength < 6 || headerLength > MidiImageLimit) return 0;
    unsigned tracks = unsigned{image[ChunkHeaderBytes + 2]} << 8 | image[ChunkHeaderBytes + 3];
    if (tracks == 0) return 0;
    size_t length = ChunkHeaderBytes + headerLength;
    while (tracks > 0) {
        const uint8_t* chunk = image + length;
        if (!IsChunkKind(chunk)) return 0;
        length += ChunkHeaderBytes + size_t{BigEndian32(chunk + 4)};
        if (length > MidiImageLimit) return 0;
        if (std::memcmp(chunk, "MTrk", 4) == 0) --tracks;
    }
    return length;
}
