// run_all_onsets FILE.wav — prints the start of each note of a 16-bit mono
// PCM WAV file in ms, one a line: where the signal rises above 1/8 of the
// file's peak after at least 20 ms below 1/16 of it. Meant for notes that
// are separated by rests (a synthesizer's release makes tone ends vague).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/wav_reader.h"

namespace {
constexpr double QuietMs = 20;  // silence that separates two notes

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return std::fprintf(stderr, "usage: run_all_onsets FILE.wav\n"), 2;
    WavFile wav;
    if (!ReadWav(argv[1], wav)) return std::fprintf(stderr, "%s: no 16-bit mono PCM WAV\n", argv[1]), 1;
    const uint32_t rate = wav.rate;
    std::vector<int> level(wav.samples.size());
    for (size_t i = 0; i < level.size(); ++i) level[i] = std::abs(static_cast<int>(wav.samples[i]));
    const int peak = level.empty() ? 0 : *std::max_element(level.begin(), level.end());
    const size_t quiet = static_cast<size_t>(QuietMs * rate / 1000);
    size_t lastLoud = 0;
    bool sounding = false;
    for (size_t i = 0; i < level.size(); ++i) {
        if (level[i] > peak / 8) {
            if (!sounding) std::printf("%.3f\n", static_cast<double>(i) * 1000 / rate);
            sounding = true;
            lastLoud = i;
        } else if (sounding && level[i] < peak / 16 && i - lastLoud > quiet) {
            sounding = false;
        } else if (level[i] >= peak / 16) {
            lastLoud = i;
        }
    }
    return 0;
}
