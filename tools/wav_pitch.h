// The one pitch estimator of the WAV analysers: YIN for a rough period, then
// the period that best fits a whole stretch of sound.
#pragma once
#include <cstddef>
#include <vector>

#include "tools/wav_reader.h"

struct Sound {
    std::vector<double> x;  // samples, -1 to 1
    double rate = 0;        // samples per second
};

// The samples of a WAV file as a Sound.
[[nodiscard]] Sound SoundOf(const WavFile& wav);
// Sample at a fractional position, linearly interpolated (0 outside).
[[nodiscard]] double SoundAt(const Sound& s, double t);

// Pitches the estimator looks for.
inline constexpr double LowestHz = 40, HighestHz = 2000;
// YIN's cumulative mean normalised difference over [t, t + w): the period (in
// samples) of its first dip below the threshold, refined by a parabola; 0 when
// the window is aperiodic.
[[nodiscard]] double YinPeriod(const Sound& s, size_t t, size_t w);
// The period that best fits [from, to) (each sample against the one a period
// later), searched around a rough one.
[[nodiscard]] double FinePeriod(const Sound& s, size_t from, size_t to, double rough);
