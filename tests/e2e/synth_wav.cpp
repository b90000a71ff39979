// synth_wav — measures what a synthesizer (or a square-wave speaker) left in a
// 16-bit mono PCM WAV file, for the end-to-end tests of the sound card.
//
//   synth_wav notes FILE    one line per note, in order:
//                           onset_ms length_ms hz crest h1 .. h8
//                           (crest: peak over RMS, 1.0 for a square wave, about
//                           1.4 and above for a sine or a richer sound;
//                           h1..h8: the harmonics' share of their sum)
//   synth_wav voices FILE   one line per 100 ms window: start_ms dBFS voices
//                           (voices: spectral peaks that are no harmonic of a
//                           lower peak; 0 in a silent window)
//
// A note is a stretch of steady pitch. Notes that follow each other without a
// gap are split where the pitch changes, and the split is then placed to the
// sample where the first note's period stops fitting and the second's starts.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

#include "tools/wav_pitch.h"
#include "tools/wav_reader.h"

namespace {

struct Note {
    double start = 0, end = 0;  // samples
    double period = 0;          // samples
};

constexpr double SilenceShare = 0.05;  // below this share of the peak RMS a ms is silent
constexpr double MaxGapMs = 5;         // shorter silences do not end a sound
constexpr double TrackWindowMs = 40;   // pitch track window
constexpr double TrackHopMs = 5;       // pitch track step
constexpr double SamePitch = 0.03;     // relative period difference within one note
constexpr int MinTrackFrames = 3;      // shorter runs of one pitch are transitions
constexpr int SlipFrames = 8;          // at most this long, a run inside a note is a slip
constexpr double SplitSearchMs = 30;   // how far the split may move from the rough one
constexpr int Harmonics = 8;

// Stretches of sound as [start, end) sample ranges.
std::vector<std::pair<size_t, size_t>> SoundingStretches(const Sound& s)
{
    const size_t ms = static_cast<size_t>(s.rate / 1000);
    std::vector<double> rms;
    for (size_t i = 0; i + ms <= s.x.size(); i += ms) {
        double sum = 0;
        for (size_t j = i; j < i + ms; ++j) sum += s.x[j] * s.x[j];
        rms.push_back(std::sqrt(sum / static_cast<double>(ms)));
    }
    const double floor = SilenceShare * (rms.empty() ? 0 : *std::max_element(rms.begin(), rms.end()));
    std::vector<std::pair<size_t, size_t>> found;
    for (size_t i = 0; i < rms.size(); ++i) {
        if (rms[i] <= floor || floor == 0) continue;
        if (!found.empty() && i * ms - found.back().second <= MaxGapMs * static_cast<double>(ms))
            found.back().second = (i + 1) * ms;
        else found.push_back({i * ms, (i + 1) * ms});
    }
    // Sharpen the edges to the first and last sample above the floor.
    for (auto& [start, end] : found) {
        const size_t from = start, to = end;
        start = from;
        while (start + 1 < to && std::fabs(s.x[start]) <= floor) ++start;
        end = to;
        while (end > start + 1 && std::fabs(s.x[end - 1]) <= floor) --end;
    }
    return found;
}

// Whether `longer` holds a whole number (2 or more) of `shorter`.
bool Multiple(double longer, double shorter)
{
    const double n = std::round(longer / shorter);
    return n >= 2 && std::fabs(longer - n * shorter) <= SamePitch * longer;
}

// Where, between lo and hi, the sound stops repeating with period a and
// starts repeating with period b.
double SplitPoint(const Sound& s, size_t lo, size_t hi, double a, double b)
{
    std::vector<double> before(hi - lo + 1, 0), after(hi - lo + 1, 0);
    for (size_t i = lo; i < hi; ++i) {
        const double ea = s.x[i] - SoundAt(s, static_cast<double>(i) - a);
        const double eb = s.x[i] - SoundAt(s, static_cast<double>(i) + b);
        before[i - lo + 1] = before[i - lo] + ea * ea;
        after[i - lo + 1] = after[i - lo] + eb * eb;
    }
    size_t best = 0;
    double bestCost = 1e300;
    for (size_t k = 0; k <= hi - lo; ++k) {
        const double cost = before[k] + (after[hi - lo] - after[k]);
        if (cost < bestCost) best = k, bestCost = cost;
    }
    return static_cast<double>(lo + best);
}

std::vector<Note> FindNotes(const Sound& s)
{
    const size_t w = static_cast<size_t>(TrackWindowMs * s.rate / 1000);
    const size_t hop = static_cast<size_t>(TrackHopMs * s.rate / 1000);
    const size_t search = static_cast<size_t>(SplitSearchMs * s.rate / 1000);
    std::vector<Note> notes;
    for (const auto& [start, end] : SoundingStretches(s)) {
        // Runs of windows with one pitch: [first window, last window], period.
        struct Run {
            size_t first, last;
            double period;
        };
        std::vector<Run> runs;
        for (size_t t = start; t + w <= end; t += hop) {
            const double p = YinPeriod(s, t, w);
            if (p > 0 && !runs.empty() && runs.back().last + hop == t &&
                std::fabs(p - runs.back().period) <= SamePitch * runs.back().period) {
                runs.back().last = t;
                continue;
            }
            if (p > 0) runs.push_back({t, t, p});
        }
        std::erase_if(runs, [&](const Run& r) { return (r.last - r.first) / hop + 1 < MinTrackFrames; });
        // A short run between two runs of one pitch (an octave slip where the
        // fundamental is weak) belongs to them; neighbouring runs of one pitch
        // are one note.
        auto same = [](const Run& a, const Run& b) { return std::fabs(a.period - b.period) <= SamePitch * a.period; };
        for (size_t k = 1; k + 1 < runs.size(); ++k) {
            if (same(runs[k - 1], runs[k + 1]) && (runs[k].last - runs[k].first) / hop + 1 < SlipFrames)
                runs[k].period = runs[k - 1].period;
        }
        std::vector<Run> merged;
        for (const Run& r : runs) {
            if (!merged.empty() && same(merged.back(), r)) merged.back().last = r.last;
            else merged.push_back(r);
        }
        if (merged.empty()) continue;
        // A run whose period holds a whole number of both neighbours' periods
        // is the two sounding together: the window straddles the change, or
        // the next note starts under the last one's release. It is the start
        // of the next note.
        std::vector<bool> mixture(merged.size(), false);
        for (size_t k = 1; k + 1 < merged.size(); ++k)
            mixture[k] =
                Multiple(merged[k].period, merged[k - 1].period) && Multiple(merged[k].period, merged[k + 1].period);
        std::vector<Note> here;
        for (const Run& r : merged) {
            const size_t from = r.first, to = r.last + w;
            const size_t maxLag = static_cast<size_t>(r.period * 1.1) + 2;
            here.push_back({0, 0, FinePeriod(s, from, to - std::min(to - from, maxLag), r.period)});
        }
        here.front().start = static_cast<double>(start);
        here.back().end = static_cast<double>(end);
        for (size_t k = 0; k + 1 < here.size(); ++k) {
            // The rough split: between the last window of one run and the first of the next.
            const size_t rough = (merged[k].last + w + merged[k + 1].first) / 2;
            const size_t floorA = merged[k].first + w / 2, ceilB = merged[k + 1].last + w / 2;
            const size_t lo = std::max(rough > search ? rough - search : 0, floorA);
            const size_t hi = std::min(rough + search, ceilB);
            const double split =
                lo < hi ? SplitPoint(s, lo, hi, here[k].period, here[k + 1].period) : static_cast<double>(rough);
            // Splits stay in order, so that no note ends before it starts.
            here[k].end = here[k + 1].start = std::max(split, here[k].start);
        }
        for (size_t k = here.size() - 1; k > 0; --k) {
            if (!mixture[k]) continue;
            here[k + 1].start = here[k].start;
            here.erase(here.begin() + static_cast<long>(k));
        }
        notes.insert(notes.end(), here.begin(), here.end());
    }
    return notes;
}

// Peak over RMS and the harmonics' shares in the middle of a note.
void Describe(const Sound& s, const Note& n, double& crest, double (&harmonic)[Harmonics])
{
    const double margin = std::min(0.2 * (n.end - n.start), 0.02 * s.rate);
    const size_t from = static_cast<size_t>(n.start + margin), to = static_cast<size_t>(n.end - margin);
    double peak = 0, sum = 0;
    for (size_t i = from; i < to; ++i) {
        peak = std::max(peak, std::fabs(s.x[i]));
        sum += s.x[i] * s.x[i];
    }
    crest = sum > 0 ? peak / std::sqrt(sum / static_cast<double>(to - from)) : 0;
    double total = 0;
    for (int h = 0; h < Harmonics; ++h) {
        std::complex<double> acc = 0;
        const double omega = 2 * std::numbers::pi * (h + 1) / n.period;
        for (size_t i = from; i < to; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i - from) /
                                                     static_cast<double>(to - from));
            acc += s.x[i] * hann * std::polar(1.0, -omega * static_cast<double>(i));
        }
        harmonic[h] = std::abs(acc);
        total += harmonic[h];
    }
    for (double& h : harmonic) h = total > 0 ? h / total : 0;
}

void Fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k, w *= step) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

constexpr size_t VoiceFft = 4096;           // 93 ms at 44.1 kHz
constexpr double VoicePeakShare = 0.1;      // peaks below this share of the window's highest are ignored
constexpr double HarmonicTolerance = 0.02;  // relative distance to a multiple that still counts as harmonic
constexpr double SilentDbfs = -60;

int CountVoices(const Sound& s, size_t from)
{
    std::vector<std::complex<double>> a(VoiceFft);
    for (size_t i = 0; i < VoiceFft; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / VoiceFft);
        a[i] = from + i < s.x.size() ? s.x[from + i] * hann : 0;
    }
    Fft(a);
    const double binHz = s.rate / VoiceFft;
    const size_t lo = static_cast<size_t>(LowestHz / binHz), hi = static_cast<size_t>(4000 / binHz);
    std::vector<double> m(hi + 2);
    for (size_t k = 0; k < m.size(); ++k) m[k] = std::abs(a[k]);
    const double top = *std::max_element(m.begin() + static_cast<long>(lo), m.begin() + static_cast<long>(hi));
    std::vector<double> fundamentals;
    for (size_t k = lo; k < hi; ++k) {
        if (m[k] < VoicePeakShare * top || m[k] < m[k - 1] || m[k] <= m[k + 1]) continue;
        const double bend = m[k - 1] - 2 * m[k] + m[k + 1];
        const double hz = (static_cast<double>(k) + (bend < 0 ? 0.5 * (m[k - 1] - m[k + 1]) / bend : 0)) * binHz;
        const bool harmonic = std::any_of(fundamentals.begin(), fundamentals.end(), [&](double f) {
            const double multiple = std::round(hz / f);
            return multiple >= 2 && std::fabs(hz - multiple * f) <= std::max(HarmonicTolerance * hz, binHz);
        });
        if (!harmonic) fundamentals.push_back(hz);
    }
    return static_cast<int>(fundamentals.size());
}

}  // namespace

int main(int argc, char** argv)
{
    WavFile wav;
    if (argc != 3 || (std::strcmp(argv[1], "notes") != 0 && std::strcmp(argv[1], "voices") != 0) ||
        !ReadWav(argv[2], wav)) {
        std::fprintf(stderr, "usage: synth_wav notes|voices FILE.wav (PCM, 16-bit, mono)\n");
        return 2;
    }
    const Sound s = SoundOf(wav);
    if (std::strcmp(argv[1], "notes") == 0) {
        for (const Note& n : FindNotes(s)) {
            double crest = 0, harmonic[Harmonics];
            Describe(s, n, crest, harmonic);
            std::printf("%.3f %.3f %.2f %.3f", n.start * 1000 / s.rate, (n.end - n.start) * 1000 / s.rate,
                        s.rate / n.period, crest);
            for (double h : harmonic) std::printf(" %.3f", h);
            std::printf("\n");
        }
        return 0;
    }
    const size_t window = static_cast<size_t>(s.rate / 10);
    for (size_t from = 0; from + window <= s.x.size(); from += window) {
        double sum = 0;
        for (size_t i = from; i < from + window; ++i) sum += s.x[i] * s.x[i];
        const double dbfs = sum > 0 ? 10 * std::log10(sum / static_cast<double>(window)) : -200;
        std::printf("%.0f %.1f %d\n", static_cast<double>(from) * 1000 / s.rate, dbfs,
                    dbfs > SilentDbfs ? CountVoices(s, from) : 0);
    }
    return 0;
}
