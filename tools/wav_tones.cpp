// wav_tones FILE.wav — prints the tone segments of a 16-bit mono PCM WAV file
// (any rate), one a line: start ms, length ms, frequency Hz (0 for silence).
//
// Sound is where the signal stands above a quarter of its peak. Inside a
// stretch of sound the zero crossings are grouped by their spacing (a half
// period); a square tone that starts from silence starts at a rising edge, which
// places the boundary between two tones that follow each other without a gap.
// A tone's frequency is the period that best fits it (tools/wav_pitch), from
// the spacing of its crossings as the rough one.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/wav_pitch.h"
#include "tools/wav_reader.h"

namespace {
struct Crossing {
    double at;    // sample position, interpolated
    bool rising;  // from below to above zero
};

struct Group {
    std::vector<Crossing> crossings;
    [[nodiscard]] double HalfPeriod() const
    {
        return (crossings.back().at - crossings.front().at) / static_cast<double>(crossings.size() - 1);
    }
};

// Minimum silence that separates two sounds; shorter dips are crossings of a
// band-limited (resampled) square wave.
constexpr double MinGapMs = 0.5;

void Print(double startSample, double endSample, double hz, uint32_t rate)
{
    if (endSample <= startSample) return;
    std::printf("%.3f %.3f %.2f\n", startSample * 1000 / rate, (endSample - startSample) * 1000 / rate, hz);
}

// Zero crossings of one stretch of sound [start, end), with hysteresis at the threshold.
std::vector<Crossing> Crossings(const std::vector<int16_t>& x, size_t start, size_t end, int threshold)
{
    std::vector<Crossing> found;
    int state = 0;
    for (size_t i = start; i < end; ++i) {
        const int sign = x[i] > threshold ? 1 : x[i] < -threshold ? -1 : 0;
        if (sign == 0 || sign == state) continue;
        if (state != 0) {
            size_t j = i;  // first sample on the new side of zero
            while (j > start && (sign > 0 ? x[j - 1] > 0 : x[j - 1] < 0)) --j;
            const double a = x[j - 1], b = x[j];
            found.push_back({static_cast<double>(j - 1) + (a == b ? 0.5 : a / (a - b)), sign > 0});
        }
        state = sign;
    }
    return found;
}

// Splits the crossings where their spacing changes: each group is one tone.
std::vector<Group> GroupBySpacing(const std::vector<Crossing>& crossings)
{
    std::vector<Group> groups;
    for (const Crossing& c : crossings) {
        if (!groups.empty()) {
            Group& g = groups.back();
            if (g.crossings.size() < 2) {
                g.crossings.push_back(c);
                continue;
            }
            const double h = g.HalfPeriod();
            if (std::fabs(c.at - g.crossings.back().at - h) <= std::max(1.5, 0.02 * h)) {
                g.crossings.push_back(c);
                continue;
            }
        }
        groups.push_back({{c}});
    }
    // A tone's last partial half period followed by the next tone's first one
    // may look like one more period of the first tone: give that crossing to
    // the tone whose spacing it fits better.
    for (size_t i = 0; i + 1 < groups.size(); ++i) {
        Group& a = groups[i];
        Group& b = groups[i + 1];
        if (a.crossings.size() < 3 || b.crossings.size() < 2) continue;
        const Crossing last = a.crossings.back();
        a.crossings.pop_back();
        const double fitsA = std::fabs(last.at - a.crossings.back().at - a.HalfPeriod());
        const double fitsB = std::fabs(b.crossings.front().at - last.at - b.HalfPeriod());
        if (fitsB < fitsA) b.crossings.insert(b.crossings.begin(), last);
        else a.crossings.push_back(last);
    }
    return groups;
}

// The frequency of a tone whose crossings are g: the period that best fits the
// whole periods between its first and last crossing.
double ToneHz(const Sound& s, const Group& g)
{
    const double rough = 2 * g.HalfPeriod();
    const auto from = static_cast<size_t>(std::ceil(g.crossings.front().at));
    const double lastStart = g.crossings.back().at - rough;  // each sample is compared with one a period later
    if (lastStart <= static_cast<double>(from)) return s.rate / rough;
    return s.rate / FinePeriod(s, from, static_cast<size_t>(lastStart), rough);
}

void PrintSound(const std::vector<int16_t>& x, const Sound& s, size_t start, size_t end, int threshold, uint32_t rate)
{
    const std::vector<Group> groups = GroupBySpacing(Crossings(x, start, end, threshold));
    if (groups.empty() || groups.front().crossings.size() < 2) {
        Print(start, end, 0, rate);  // too short to tell a pitch
        return;
    }
    double toneStart = start;
    for (size_t i = 0; i < groups.size(); ++i) {
        const Group& g = groups[i];
        if (g.crossings.size() < 2) break;  // a stray last crossing: part of the tone before
        double toneEnd = end;
        if (i + 1 < groups.size() && groups[i + 1].crossings.size() >= 2) {
            const Group& next = groups[i + 1];
            const Crossing& first = next.crossings.front();
            toneEnd = std::max(first.rising ? first.at : first.at - next.HalfPeriod(), g.crossings.back().at);
        }
        Print(toneStart, toneEnd, ToneHz(s, g), rate);
        toneStart = toneEnd;
    }
}
}  // namespace

int main(int argc, char** argv)
{
    WavFile wav;
    if (argc != 2 || !ReadWav(argv[1], wav)) {
        std::fprintf(stderr, "usage: wav_tones FILE.wav (PCM, 16-bit, mono)\n");
        return 2;
    }
    const std::vector<int16_t>& x = wav.samples;
    const Sound sound = SoundOf(wav);
    const uint32_t rate = wav.rate;
    int peak = 0;
    for (int16_t s : x) peak = std::max(peak, std::abs(static_cast<int>(s)));
    const int threshold = peak / 4;
    const size_t minGap = static_cast<size_t>(MinGapMs * rate / 1000);

    size_t at = 0;  // end of what has been printed
    size_t i = 0;
    while (peak > 0 && i < x.size()) {
        while (i < x.size() && std::abs(x[i]) <= threshold) ++i;
        if (i == x.size()) break;
        const size_t start = i;
        size_t lastLoud = i;
        while (i < x.size() && i - lastLoud <= minGap) {
            if (std::abs(x[i]) > threshold) lastLoud = i;
            ++i;
        }
        Print(at, start, 0, rate);
        PrintSound(x, sound, start, lastLoud + 1, threshold, rate);
        at = lastLoud + 1;
        i = at;
    }
    Print(at, x.size(), 0, rate);
    return 0;
}
