/*
 * Loads the whole file into memory, checks the RIFF/WAVE header and walks its chunks. It takes the
 * rate and format from fmt, and the samples from the first data chunk after an accepted fmt.
 */
#include "tools/wav_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
uint32_t Le(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
}  // namespace

bool ReadWav(const char* path, WavFile& wav)
{
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(&bytes[8], "WAVE", 4) != 0)
        return false;
    const bool riffComplete = Le(&bytes[4], 4) == bytes.size() - 8;
    bool formatOk = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = Le(&bytes[at + 4], 4);
        const uint8_t* body = &bytes[at + 8];
        const size_t available = std::min<size_t>(size, bytes.size() - at - 8);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && available >= 16) {
            wav.rate = Le(body + 4, 4);
            // The format is accepted only with tag 1, one channel and 16 bits per sample, and a
            // later fmt chunk sets the result again.
            formatOk = Le(body, 2) == 1 && Le(body + 2, 2) == 1 && Le(body + 14, 2) == 16;
        } else if (std::memcmp(&bytes[at], "data", 4) == 0 && formatOk) {
            // A size of 0 or all ones counts as unwritten, and the rest of the file is then read
            // as samples.
            const bool sized = size != 0 && size != 0xFFFFFFFFu;
            wav.complete = riffComplete && sized && at + 8 + size == bytes.size();
            // Halving drops an odd trailing byte.
            const size_t count = (sized ? available : bytes.size() - at - 8) / 2;
            for (size_t i = 0; i < count; ++i) wav.samples.push_back(static_cast<int16_t>(Le(body + 2 * i, 2)));
            return wav.rate > 0;
        }
        // Chunks are padded to an even length.
        at += 8 + size + (size & 1);
    }
    return false;
}
