// Speaker frequencies in tenths of a hertz, equal temperament with A of
// octave 4 at 440 Hz, as the original tables list them (not all rounded the
// same way, so taken as listed rather than computed).
#pragma once
#include <array>
#include <cstdint>

// [OctaveIndex 0..7][NoteIndex - 1], NoteIndex 1..12 = C C# D D# E F F# G G# A A# H.
inline constexpr std::array<std::array<uint16_t, 12>, 8> FrequencyTable = {{
    {163, 173, 183, 194, 206, 218, 231, 245, 259, 275, 291, 309},
    {327, 346, 367, 389, 412, 436, 462, 490, 519, 550, 583, 617},
    {654, 693, 734, 778, 824, 873, 925, 980, 1038, 1100, 1165, 1235},
    {1308, 1386, 1468, 1555, 1648, 1746, 1850, 1960, 2076, 2200, 2330, 2469},
    {2616, 2771, 2936, 3111, 3296, 3492, 3700, 3920, 4153, 4400, 4661, 4939},
    {5232, 5543, 5873, 6222, 6592, 6984, 7400, 7840, 8306, 8800, 9323, 9878},
    {10465, 11087, 11746, 12445, 13185, 13969, 14800, 15680, 16612, 17600, 18646, 19755},
    {20930, 22174, 23493, 24890, 26370, 27938, 29600, 31359, 33224, 35200, 37293, 39510},
}};
