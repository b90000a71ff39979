// end_of_run_wav FILE.wav — checks that a WAV file is complete and says where
// it holds sound. Prints one line:
//   LENGTH_MS FIRST_SOUND_MS LAST_SOUND_MS SOUNDING_MS
// (sound = a 5 ms window whose peak stands above 1/32 of full scale; -1 for
// the first and last when there is none), or a reason on stderr and exit 1
// when the file is not a complete PCM WAV: the RIFF size and the data chunk's
// size must agree with the file's size.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/wav_reader.h"

namespace {
constexpr int WindowMs = 5;
constexpr int SoundPeak = 32768 / 32;

int Fail(const char* path, const char* why)
{
    std::fprintf(stderr, "%s: %s\n", path, why);
    return 1;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return Fail("usage", "end_of_run_wav FILE.wav");
    const char* path = argv[1];
    WavFile wav;
    if (!ReadWav(path, wav)) return Fail(path, "not a 16-bit mono PCM WAV");
    if (!wav.complete) return Fail(path, "the RIFF or data size does not match the file size");

    const size_t frames = wav.samples.size();
    const size_t window = wav.rate * WindowMs / 1000;
    long first = -1, last = -1, sounding = 0;
    for (size_t start = 0; start < frames; start += window) {
        int peak = 0;
        for (size_t i = start; i < std::min(frames, start + window); ++i)
            peak = std::max(peak, std::abs(static_cast<int>(wav.samples[i])));
        if (peak < SoundPeak) continue;
        const long ms = static_cast<long>(start * 1000 / wav.rate);
        if (first < 0) first = ms;
        last = ms + WindowMs;
        sounding += WindowMs;
    }
    std::printf("%ld %ld %ld %ld\n", static_cast<long>(frames * 1000 / wav.rate), first, last, sounding);
    return 0;
}
