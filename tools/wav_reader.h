// Reads a 16-bit mono PCM WAV file for the analysers of the tests and
// benchmarks.
#pragma once
#include <cstdint>
#include <vector>

// Samples and rate of the file; false when it is no 16-bit mono PCM WAV. A
// recorder stopped by a signal may leave the data size unwritten: then what
// the file holds is taken.
[[nodiscard]] bool ReadWav(const char* path, std::vector<int16_t>& samples, uint32_t& rate);
