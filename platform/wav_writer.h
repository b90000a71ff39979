// A WAV file (PCM, 16-bit, mono) that is complete and valid at every moment:
// the header's sizes are brought up to date after every append, so the file
// holds all that was written however the process ends. An output that cannot
// seek (a pipe, a FIFO) gets the header of a stream of unknown length instead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct WavWriter {
    std::FILE* file = nullptr;
    uint32_t sampleRate = 44100;
    uint32_t samplesWritten = 0;
    bool stream = false;  // the output cannot seek: the sizes stay unknown
    std::string path;
    int error = 0;  // the first failure (errno); 0 while all went well
};

// Opens path for writing without waiting (a FIFO without a reader fails at
// once) and writes the header; false, with error set, when that fails.
[[nodiscard]] bool WavOpen(WavWriter& wav, const char* path, uint32_t sampleRate);
void WavAppend(WavWriter& wav, const int16_t* samples, size_t count);
// Closes the file; a failure met while writing it is told on standard error
// as "tiralo: PATH: reason" (error stays set for the caller).
void WavClose(WavWriter& wav);
// "PATH: reason" for a failure with that errno.
[[nodiscard]] std::string WavFailureText(const std::string& path, int error);
