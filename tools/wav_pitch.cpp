/*
 * Converts WAV samples to doubles and estimates a pitch period in samples. YinPeriod gives a rough
 * period for one window, and FinePeriod refines it over a longer stretch by comparing each sample
 * with the interpolated one a trial period later through SoundAt.
 */
#include "tools/wav_pitch.h"

#include <algorithm>
#include <cstdint>

namespace {
constexpr double YinThreshold = 0.2;  // aperiodicity above which a window has no pitch
}  // namespace

Sound SoundOf(const WavFile& wav)
{
    Sound s;
    s.rate = wav.rate;
    s.x.reserve(wav.samples.size());
    // Dividing by 32768 maps -32768 to exactly -1 and 32767 to just under 1.
    for (const int16_t sample : wav.samples) s.x.push_back(sample / 32768.0);
    return s;
}

double SoundAt(const Sound& s, double t)
{
    // Interpolation reads x[i + 1], so the last sample and anything beyond it read as 0.
    if (t < 0 || t >= static_cast<double>(s.x.size() - 1)) return 0;
    const size_t i = static_cast<size_t>(t);
    const double f = t - static_cast<double>(i);
    return s.x[i] * (1 - f) + s.x[i + 1] * f;
}

double YinPeriod(const Sound& s, size_t t, size_t w)
{
    // At 44100 Hz the searched lags run from 22 to 1102.
    const size_t minLag = static_cast<size_t>(s.rate / HighestHz), maxLag = static_cast<size_t>(s.rate / LowestHz);
    if (t + w + maxLag + 1 > s.x.size()) return 0;
    std::vector<double> d(maxLag + 2, 0);
    for (size_t lag = 1; lag <= maxLag + 1; ++lag) {
        double sum = 0;
        for (size_t i = t; i < t + w; ++i) {
            const double e = s.x[i] - s.x[i + lag];
            sum += e * e;
        }
        d[lag] = sum;
    }
    std::vector<double> cmnd(maxLag + 2, 1);
    double running = 0;
    for (size_t lag = 1; lag <= maxLag + 1; ++lag) {
        running += d[lag];
        // Each difference is divided by the mean of those at lags 1 to lag, so a value below the
        // threshold marks a lag where the window repeats unusually well.
        cmnd[lag] = running > 0 ? d[lag] * static_cast<double>(lag) / running : 1;
    }
    for (size_t lag = std::max<size_t>(minLag, 2); lag <= maxLag; ++lag) {
        if (cmnd[lag] >= YinThreshold) continue;
        while (lag < maxLag && cmnd[lag + 1] < cmnd[lag]) ++lag;
        const double a = cmnd[lag - 1], b = cmnd[lag], c = cmnd[lag + 1];
        const double bend = a - 2 * b + c;
        // This is the vertex of the parabola through the three values: a = 0.3, b = 0.1 and c =
        // 0.2 give bend 0.3 and lag + 0.167.
        return static_cast<double>(lag) + (bend > 0 ? 0.5 * (a - c) / bend : 0);
    }
    return 0;
}

double FinePeriod(const Sound& s, size_t from, size_t to, double rough)
{
    auto misfit = [&](double lag) {
        double sum = 0;
        for (size_t i = from; i < to; ++i) {
            const double e = s.x[i] - SoundAt(s, static_cast<double>(i) + lag);
            sum += e * e;
        }
        return sum;
    };
    double best = rough, bestMisfit = misfit(rough);
    // The step starts at 2% of rough and halves, with one try each way per step: rough 100 tries
    // ±2, ±1, ±0.5 and so on, ending just under ±0.002.
    for (double step = rough * 0.02; step > 0.001; step /= 2) {
        for (double lag : {best - step, best + step}) {
            const double m = misfit(lag);
            if (m < bestMisfit) best = lag, bestMisfit = m;
        }
    }
    return best;
}
