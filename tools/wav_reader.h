// Reads a 16-bit mono PCM WAV file for the analysers of the tests and
// benchmarks.
#pragma once
#include <cstdint>
#include <vector>

struct WavFile {
    std::vector<int16_t> samples;
    uint32_t rate = 0;      // samples per second
    bool complete = false;  // the RIFF and data sizes match the file
};

// False when the file is no 16-bit mono PCM WAV. A recorder stopped by a
// signal may leave the data size unwritten: then what the file holds is taken
// (and the file is not complete).
[[nodiscard]] bool ReadWav(const char* path, WavFile& wav);
