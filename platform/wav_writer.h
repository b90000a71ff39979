// A WAV file (PCM, 16-bit, mono) that is complete and valid at every moment:
// the header's sizes are brought up to date after every append, so the file
// holds all that was written however the process ends.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct WavWriter {
    std::FILE* file = nullptr;
    uint32_t sampleRate = 44100;
    uint32_t samplesWritten = 0;
};

[[nodiscard]] bool WavOpen(WavWriter& wav, const char* path, uint32_t sampleRate);
void WavAppend(WavWriter& wav, const int16_t* samples, size_t count);
void WavClose(WavWriter& wav);
