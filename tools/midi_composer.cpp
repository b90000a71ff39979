/*
 * Composes one song from its SongSpec. MakePlan expands the form's section letters into bars and
 * chord spans with absolute ticks, and every part generator reads that plan, choosing keys by
 * pitch class through ChordKeys, ScaleKeys and Voicing. Compose runs the parts in index order with
 * the fill part moved last, all drawing from one shared Rng, so reordering parts or adding a draw
 * changes every later note. A shared Keyboard drops any note that overlaps an accepted one on the
 * same channel and key. Harmony reads the first melody part's accepted notes, so it sees them only
 * if that part runs earlier.
 */
#include "midi_composer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

namespace {

// One beat is a quarter note in ticks. Bar lengths, pattern grids (Beat/2, Beat/4) and chord
// halves are all derived from it.
constexpr uint32_t Beat = TicksPerQuarter;

// xorshift32: a fixed, portable sequence for a given seed.
struct Rng {
    // Must start non-zero: from zero, each shift-xor leaves zero, so every draw would be zero.
    uint32_t state;
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Reduces a 32-bit draw modulo n, so n must be positive; Below(4) yields 0..3.
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

// One chord's span inside a bar; tick and length are absolute ticks of the whole song.
struct ChordSpan {
    uint32_t tick = 0, length = 0;
    int root = 0;            // semitones above the tonic, 0..11
    std::vector<int> tones;  // semitones above the root, root first
};

// One bar of the expanded form. letter is the section the bar came from, and chords holds one
// span, or two when the bar's token had a slash.
struct Bar {
    uint32_t tick = 0;
    int beats = 4;
    char letter = 'A';
    int index = 0, count = 0;  // position in its section, bars in the section
    std::vector<ChordSpan> chords;
    [[nodiscard]] uint32_t Length() const { return static_cast<uint32_t>(beats) * Beat; }
};

struct Plan {
    // Points at the SongSpec passed to MakePlan, which must outlive the plan.
    const SongSpec* arrangement = nullptr;
    std::vector<Bar> bars;
    uint32_t endTick = 0;
};

// Prints the message and ends the process with status 1, so callers need no path after a failed
// parse.
[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "make_midi_images: %s\n", what.c_str());
    std::exit(1);
}

// Empty pieces are dropped: "I  V " splits into "I" and "V". The loop runs once more with start
// equal to the size, so a final piece with no separator after it is still taken.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Reads a chord token: an optional b or # shift, a Roman numeral made of the letters I, V, i and
// v, then a suffix. Example: "bVII7" gives shift -1 and degree 11, so root 10; the capital numeral
// gives the triad {0, 4, 7}, and suffix 7 appends 10.
ChordSpan ParseChord(std::string_view token)
{
    ChordSpan chord;
    size_t at = 0;
    int shift = 0;
    if (token[0] == 'b') shift = -1, at = 1;
    if (token[0] == '#') shift = 1, at = 1;
    size_t end = at;
    while (end < token.size() && std::string_view("IViv").find(token[end]) != std::string_view::npos) ++end;
    std::string numeral(token.substr(at, end - at));
    // The case of the numeral's first letter picks {0,4,7} or {0,3,7}; the numeral is upper-cased
    // only for the degree lookup.
    const bool upper = std::isupper(static_cast<unsigned char>(numeral[0])) != 0;
    for (char& c : numeral) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Semitones of the major scale's degrees.
    const std::map<std::string, int> degrees = {{"I", 0}, {"II", 2}, {"III", 4}, {"IV", 5},
                                                {"V", 7}, {"VI", 9}, {"VII", 11}};
    const auto degree = degrees.find(numeral);
    if (degree == degrees.end()) Fail("bad chord " + std::string(token));
    // Adding 12 keeps the sum non-negative: "bI" gives (0 - 1 + 12) % 12 = 11.
    chord.root = (degree->second + shift + 12) % 12;
    const std::string_view suffix = token.substr(end);
    chord.tones = upper ? std::vector<int>{0, 4, 7} : std::vector<int>{0, 3, 7};
    // The o and s4 suffixes replace the triad whatever the numeral's case, 7 and M7 extend it, and
    // any other suffix stops the program.
    if (suffix == "o") chord.tones = {0, 3, 6};
    else if (suffix == "s4") chord.tones = {0, 5, 7};
    else if (suffix == "7") chord.tones.push_back(10);
    else if (suffix == "M7") chord.tones.push_back(11);
    else if (!suffix.empty()) Fail("bad chord suffix " + std::string(token));
    return chord;
}

// Walks the form one letter at a time. Each space-separated token of that section's chords becomes
// one bar, and bars are laid end to end from tick 0, so a recurring letter yields fresh bars with
// the same chords.
Plan MakePlan(const SongSpec& arrangement)
{
    Plan plan;
    plan.arrangement = &arrangement;
    uint32_t tick = 0;
    for (const char letter : std::string_view(arrangement.form)) {
        const auto section = std::find_if(arrangement.sections.begin(), arrangement.sections.end(),
                                          [&](const SectionSpec& s) { return s.letter == letter; });
        if (section == arrangement.sections.end()) Fail(std::string("no section ") + letter);
        const auto tokens = Split(section->chords, ' ');
        for (size_t i = 0; i < tokens.size(); ++i) {
            Bar bar;
            bar.tick = tick;
            bar.letter = letter;
            bar.index = static_cast<int>(i);
            bar.count = static_cast<int>(tokens.size());
            std::string_view token = tokens[i];
            bar.beats = arrangement.beats;
            if (const size_t colon = token.find(':'); colon != std::string_view::npos) {
                // Only one digit after the colon is read, so a bar holds at most 9 beats; "V:3"
                // makes a three-beat bar.
                bar.beats = token[colon + 1] - '0';
                token = token.substr(0, colon);
            }
            const auto halves = Split(token, '/');
            // With a slash, the first chord takes the larger half: 5 beats give 3 then 2, 4 beats
            // give 2 and 2, and 3 beats give 2 then 1.
            const uint32_t first = halves.size() == 1 ? bar.Length() : (bar.beats + 1) / 2 * Beat;
            for (size_t h = 0; h < halves.size(); ++h) {
                ChordSpan chord = ParseChord(halves[h]);
                chord.tick = tick + (h == 0 ? 0 : first);
                chord.length = h == 0 ? first : bar.Length() - first;
                bar.chords.push_back(chord);
            }
            tick += bar.Length();
            plan.bars.push_back(bar);
        }
    }
    plan.endTick = tick;
    return plan;
}

// upper_bound finds the first bar that starts after tick, so the bar before it contains tick. This
// relies on the first bar starting at tick 0, which MakePlan ensures whenever any bar exists.
const Bar& BarAt(const Plan& plan, uint32_t tick)
{
    auto it =
        std::upper_bound(plan.bars.begin(), plan.bars.end(), tick, [](uint32_t t, const Bar& b) { return t < b.tick; });
    return *(it - 1);
}

const ChordSpan& ChordAt(const Plan& plan, uint32_t tick)
{
    // The clamp keeps a lookup at or past the song's end inside the last bar, so a bar's end tick
    // stays valid for the last bar too. Within the bar, the latest chord starting at or before
    // tick wins.
    const Bar& bar = BarAt(plan, std::min(tick, plan.endTick - 1));
    for (size_t i = bar.chords.size(); i-- > 0;)
        if (bar.chords[i].tick <= tick) return bar.chords[i];
    return bar.chords.front();
}

// Gives the pitch class 0..11 of a chord tone in the song's key. Example: tonic 2, root 7 and tone
// 4 give 13 % 12 = 1.
int PitchClass(const Plan& plan, const ChordSpan& chord, int tone)
{
    return (plan.arrangement->tonic + chord.root + tone) % 12;
}

// Matches by pitch class, so any octave of a chord tone counts.
bool InChord(const Plan& plan, const ChordSpan& chord, int key)
{
    for (int tone : chord.tones)
        if (PitchClass(plan, chord, tone) == key % 12) return true;
    return false;
}

// Returns the ascending keys from low to high inclusive whose pitch class is in the chord; the
// list is empty when the range holds none.
std::vector<int> ChordKeys(const Plan& plan, const ChordSpan& chord, int low, int high)
{
    std::vector<int> keys;
    for (int key = low; key <= high; ++key)
        if (InChord(plan, chord, key)) keys.push_back(key);
    return keys;
}

// The mode's scale, with any chord tone outside it taking the place of its neighbour.
std::vector<int> ScaleKeys(const Plan& plan, const ChordSpan& chord, int low, int high)
{
    // The mode enum's integer value picks the row, so the enum's order must follow these rows.
    static constexpr int Scales[4][7] = {
        {0, 2, 4, 5, 7, 9, 11}, {0, 2, 3, 5, 7, 8, 10}, {0, 2, 3, 5, 7, 9, 10}, {0, 2, 4, 5, 7, 9, 10}};
    bool pcs[12] = {};
    for (int step : Scales[static_cast<int>(plan.arrangement->mode)]) pcs[(plan.arrangement->tonic + step) % 12] = true;
    for (int tone : chord.tones) {
        const int pc = PitchClass(plan, chord, tone);
        if (pcs[pc]) continue;
        // A chord tone outside the scale replaces both scale neighbours a semitone away. Example:
        // with tonic 0 and row 0, chord pitch class 8 removes 7 and 9 and adds 8.
        pcs[(pc + 1) % 12] = pcs[(pc + 11) % 12] = false;
        pcs[pc] = true;
    }
    std::vector<int> keys;
    for (int key = low; key <= high; ++key)
        if (pcs[key % 12]) keys.push_back(key);
    return keys;
}

// keys must be non-empty. On a tie the earlier key stays, which in the ascending lists used here
// is the lower one.
int Nearest(const std::vector<int>& keys, int target)
{
    int best = keys.front();
    for (int key : keys)
        if (std::abs(key - target) < std::abs(best - target)) best = key;
    return best;
}

// Clamped to 1..127: a note-on with velocity 0 would act as a note-off.
uint8_t Velocity(int value) { return static_cast<uint8_t>(std::clamp(value, 1, 127)); }

// Gives the sounding length, leaving a gap before the next note. Example: 240 with gap 8 gives
// 232; 16 with gap 8 is not above 20, so it halves to 8. The result is never below 1.
uint32_t Gate(uint32_t length, uint32_t gap) { return length > gap + 12 ? length - gap : std::max(length / 2, 1u); }

// One onset of a pattern within a bar: cell index, cells held, the character.
struct Onset {
    uint32_t tick, length;
    char symbol;
};

// The grid is eighths when the pattern has two symbols per ordinary beat, and sixteenths
// otherwise. The pattern repeats across the bar's cells, so a bar of another length wraps or cuts
// it. Example: with 4 ordinary beats, "x-x.x-x." has 8 symbols, so eighth cells give onsets at
// cells 0 (two cells long), 2, 4 (two cells long) and 6.
std::vector<Onset> PatternOnsets(const Bar& bar, std::string_view pattern, int ordinaryBeats)
{
    const uint32_t grid = pattern.size() == static_cast<size_t>(ordinaryBeats) * 2 ? Beat / 2 : Beat / 4;
    const uint32_t cells = bar.Length() / grid;
    std::vector<Onset> onsets;
    for (uint32_t cell = 0; cell < cells; ++cell) {
        const char c = pattern[cell % pattern.size()];
        if (c == '-') {
            // A dash lengthens only an onset that ends exactly here; a dash after a rest, or at
            // the bar's first cell, is silent.
            if (!onsets.empty() && onsets.back().tick + onsets.back().length == bar.tick + cell * grid)
                onsets.back().length += grid;
        } else if (c != '.') {
            onsets.push_back({bar.tick + cell * grid, grid, c});
        }
    }
    return onsets;
}

// Notes kept so far per channel and key, to keep one key on one channel from
// sounding twice at once (its note off would cut the other short).
struct Keyboard {
    std::map<int, std::vector<std::pair<uint32_t, uint32_t>>> busy;
    // Spans are keyed by channel * 128 + key and compared as half-open ranges, so a note may start
    // exactly where another on the same key ends. A rejected note is not recorded.
    bool Add(int channel, const Note& note)
    {
        auto& spans = busy[channel * 128 + note.key];
        for (const auto& [on, off] : spans)
            if (note.tick < off && on < note.tick + note.length) return false;
        spans.push_back({note.tick, note.tick + note.length});
        return true;
    }
};

// The tune of one section, from its first bar at tick 0 of the plan's bars.
std::vector<Note> SectionMelody(const Plan& plan, size_t firstBar, const PartSpec& part, Rng& rng)
{
    const SongSpec& arrangement = *plan.arrangement;
    const auto rhythms = Split(arrangement.rhythms, ' ');
    std::vector<Note> notes;
    std::vector<std::vector<Note>> barNotes;
    // firstBar must be a section's first bar, whose count covers the whole section.
    const int count = plan.bars[firstBar].count;
    const int center = (part.low + part.high) / 2;
    // The tune begins on the first chord's tone nearest the middle of the part's range.
    int previous = Nearest(ChordKeys(plan, plan.bars[firstBar].chords[0], part.low, part.high), center);
    for (int b = 0; b < count; ++b) {
        const Bar& bar = plan.bars[firstBar + b];
        std::vector<Note> these;
        // Bars 4 and 5 of every eight (then 12 and 13, and so on) copy the bars four earlier when
        // their beat counts match.
        const bool repeat = b >= 4 && (b % 8 == 4 || b % 8 == 5) && plan.bars[firstBar + b - 4].beats == bar.beats;
        if (repeat) {
            // The phrase's second half opens like its first, fitted to this bar's chords.
            for (Note note : barNotes[b - 4]) {
                note.tick += bar.tick - plan.bars[firstBar + b - 4].tick;
                const ChordSpan& chord = ChordAt(plan, note.tick);
                // Only copied notes that fall on a beat are moved to a chord tone; off-beat copies
                // keep their key.
                if ((note.tick - bar.tick) % Beat == 0 && !InChord(plan, chord, note.key))
                    note.key = static_cast<uint8_t>(Nearest(ChordKeys(plan, chord, part.low, part.high), note.key));
                these.push_back(note);
            }
        } else {
            // Each bar draws one rhythm at random from the song's list and reads it against the
            // song's ordinary beat count.
            auto onsets = PatternOnsets(bar, rhythms[rng.Below(static_cast<int>(rhythms.size()))], arrangement.beats);
            const bool lastBar = b == count - 1;
            // Bars b = 3, 7, 11, ... and the section's last bar close a phrase.
            const bool cadence = lastBar || b % 4 == 3;
            if (cadence) {
                // A phrase ends on a held note in the first half of its last bar.
                std::erase_if(onsets, [&](const Onset& o) { return o.tick - bar.tick >= bar.Length() / 2; });
                // If the rhythm had nothing in the first half, a note is made at the bar's start;
                // the next line stretches the last kept onset to the bar's end.
                if (onsets.empty()) onsets.push_back({bar.tick, Beat, 'x'});
                onsets.back().length = bar.tick + bar.Length() - onsets.back().tick;
            }
            for (size_t j = 0; j < onsets.size(); ++j) {
                const Onset& onset = onsets[j];
                const ChordSpan& chord = ChordAt(plan, onset.tick);
                const uint32_t offset = onset.tick - bar.tick;
                // Gives the position within the four-bar phrase, from 0 to below 1; the line rises
                // until 0.55 and falls after. Example: with b % 4 = 2 and an offset of half a bar,
                // (2L + L/2) / 4L = 0.625, so direction is -1.
                const double phrase = ((b % 4) * static_cast<double>(bar.Length()) + offset) / (4.0 * bar.Length());
                const int direction = phrase < 0.55 ? 1 : -1;
                const bool strong = offset % Beat == 0;
                int key;
                // The phrase's closing note is the root nearest the previous key in the section's
                // last bar, and the nearest chord tone elsewhere.
                if (cadence && j + 1 == onsets.size()) {
                    std::vector<int> roots;
                    for (int k = part.low; k <= part.high; ++k)
                        if (k % 12 == PitchClass(plan, chord, 0)) roots.push_back(k);
                    key = Nearest(lastBar ? roots : ChordKeys(plan, chord, part.low, part.high), previous);
                } else if (strong || j == 0) {
                    int best = previous, bestCost = 1 << 20;
                    for (int candidate : ChordKeys(plan, chord, part.low, part.high)) {
                        // Prefers chord tones about three semitones onward in the phrase's
                        // direction, counts that distance twice, adds 3 for repeating the previous
                        // key, and adds 0..3 at random.
                        const int cost = std::abs(candidate - (previous + direction * 3)) * 2 +
                                         (candidate == previous ? 3 : 0) + rng.Below(4);
                        if (cost < bestCost) best = candidate, bestCost = cost;
                    }
                    key = best;
                } else {
                    const auto scale = ScaleKeys(plan, chord, part.low, part.high);
                    // Off-beat notes step along the scale, going against the direction 3 times in
                    // 10.
                    const int step = rng.Below(10) < 3 ? -direction : direction;
                    // Finds the scale key nearest the previous note, then moves one step; the
                    // clamp holds the step at either end of the range.
                    const auto at = std::find(scale.begin(), scale.end(), Nearest(scale, previous)) - scale.begin();
                    key = scale[std::clamp<long>(at + step, 0, static_cast<long>(scale.size()) - 1)];
                }
                previous = key;
                // The bar's start gets +8, other beats 0 and off-beats -6, plus a random -3..3.
                const int accent = offset == 0 ? 8 : strong ? 0 : -6;
                these.push_back({onset.tick, Gate(onset.length, onset.length <= Beat ? 8 : 12),
                                 static_cast<uint8_t>(key), Velocity(part.velocity + accent + rng.Below(7) - 3)});
            }
        }
        // Carries the bar's last note, copied ones included, into the next bar's choices.
        if (!these.empty()) previous = these.back().key;
        barNotes.push_back(these);
        notes.insert(notes.end(), these.begin(), these.end());
    }
    // Makes the ticks relative to the section's start, so Melody can lay the same tune at each
    // occurrence.
    for (Note& note : notes) note.tick -= plan.bars[firstBar].tick;
    return notes;
}

bool Instrumental(char letter) { return letter == 'I' || letter == 'O'; }

// Composes each lettered section's tune once, at its first occurrence, and repeats it wherever the
// letter recurs; random draws happen only for first occurrences.
std::vector<Note> Melody(const Plan& plan, const PartSpec& part, Rng& rng)
{
    std::map<char, std::vector<Note>> tunes;
    std::vector<Note> notes;
    for (size_t b = 0; b < plan.bars.size(); ++b) {
        const Bar& bar = plan.bars[b];
        // Only a section's first bar places that section's tune.
        if (bar.index != 0 || Instrumental(bar.letter)) continue;
        if (!tunes.contains(bar.letter)) tunes[bar.letter] = SectionMelody(plan, b, part, rng);
        for (Note note : tunes[bar.letter]) {
            note.tick += bar.tick;
            notes.push_back(note);
        }
    }
    return notes;
}

// Under each melody note of at least 80 ticks, adds the highest chord tone in range that lies at
// least 3 semitones below it. Melody notes with no such key get no harmony. The melody is the one
// already filtered by the Keyboard.
std::vector<Note> Harmony(const Plan& plan, const PartSpec& part, const std::vector<Note>& melody)
{
    std::vector<Note> notes;
    for (const Note& tune : melody) {
        if (tune.length < 80) continue;
        const auto keys = ChordKeys(plan, ChordAt(plan, tune.tick), part.low, std::min(part.high, tune.key - 3));
        if (keys.empty()) continue;
        notes.push_back({tune.tick, tune.length, static_cast<uint8_t>(keys.back()), Velocity(part.velocity)});
    }
    return notes;
}

// Builds close voicings: each chord-tone key in the octave from part.low starts a candidate made
// of the next chord tones up to part.high, at most four notes. The candidate nearest the previous
// voicing, tone by tone, wins, or nearest part.low + 5 when there is no previous voicing. previous
// is updated, and the program stops when nothing fits.
std::vector<int> Voicing(const Plan& plan, const ChordSpan& chord, const PartSpec& part, std::vector<int>& previous)
{
    const size_t size = std::min<size_t>(chord.tones.size(), 4);
    std::vector<int> best;
    int bestCost = 1 << 20;
    for (int start = part.low; start < part.low + 12; ++start) {
        const auto keys = ChordKeys(plan, chord, start, part.high);
        if (keys.size() < size || keys.front() != start) continue;
        std::vector<int> voicing(keys.begin(), keys.begin() + static_cast<long>(size));
        int cost = 0;
        for (size_t i = 0; i < size; ++i)
            cost +=
                std::abs(voicing[i] - (previous.empty() ? part.low + 5 : previous[std::min(i, previous.size() - 1)]));
        if (cost < bestCost) best = voicing, bestCost = cost;
    }
    if (best.empty()) Fail("no voicing in range");
    previous = best;
    return best;
}

// Returns the lowest key at or above low with the chord root's pitch class, at most 11 above low.
int RootKey(const Plan& plan, const ChordSpan& chord, int low)
{
    int key = low;
    while (key % 12 != PitchClass(plan, chord, 0)) ++key;
    return key;
}

// Pad parts hold each chord's voicing, and in the last bar every role but Bass and Counter does
// the same for the whole bar. Counter moves one chord tone per chunk, Comp voices the chord at
// each pattern onset, Arp picks one chord key per onset, and the remaining roles, Bass among them,
// play root-based keys chosen by symbol.
std::vector<Note> Accompaniment(const Plan& plan, const PartSpec& part, Rng& rng)
{
    std::vector<Note> notes;
    std::vector<int> voiced;
    int held = (part.low + part.high) / 2;
    // A pattern of four symbols per ordinary beat marks sixteenths, which get the shorter gap.
    const bool sixteenths = std::string_view(part.pattern).size() == static_cast<size_t>(plan.arrangement->beats) * 4;
    for (size_t b = 0; b < plan.bars.size(); ++b) {
        const Bar& bar = plan.bars[b];
        const bool last = b + 1 == plan.bars.size();
        // Each note's velocity varies by -2..2.
        auto add = [&](uint32_t tick, uint32_t length, int key, int velocity) {
            notes.push_back({tick, length, static_cast<uint8_t>(key), Velocity(velocity + rng.Below(5) - 2)});
        };
        if (part.role == Role::Pad || (last && part.role != Role::Bass && part.role != Role::Counter)) {
            for (const ChordSpan& chord : bar.chords)
                for (int key : Voicing(plan, chord, part, voiced))
                    add(chord.tick, Gate(last ? bar.Length() : chord.length, 6), key, part.velocity);
            continue;
        }
        if (part.role == Role::Counter) {
            // Half-bar chunks; odd bars end on a chunk of three beats.
            std::vector<int> chunks = {bar.beats};
            // Bars of 4 or more beats split into chunks: 5 beats into 2 + 3, others into 2 + 2.
            // Shorter bars and the last bar take one chunk covering the whole bar.
            if (!last && bar.beats >= 4) chunks = bar.beats == 5 ? std::vector<int>{2, 3} : std::vector<int>{2, 2};
            uint32_t start = bar.tick;
            for (const int chunk : chunks) {
                const uint32_t length = static_cast<uint32_t>(chunk) * Beat;
                const ChordSpan& chord = ChordAt(plan, start);
                int best = held, bestCost = 1 << 20;
                for (int key : ChordKeys(plan, chord, part.low, part.high)) {
                    // A key on the chord's second tone, which is the third in major, minor and
                    // diminished chords, gets 2 taken off its cost.
                    const int third = PitchClass(plan, chord, chord.tones[1]) == key % 12 ? 2 : 0;
                    // Moves as little as possible from the previously held key, counting the
                    // distance twice, with 0 or 1 added at random.
                    const int cost = std::abs(key - held) * 2 - third + rng.Below(2);
                    if (cost < bestCost) best = key, bestCost = cost;
                }
                held = best;
                add(start, Gate(length, 12), best, part.velocity);
                start += length;
            }
            continue;
        }
        for (const Onset& onset : PatternOnsets(bar, part.pattern, plan.arrangement->beats)) {
            const ChordSpan& chord = ChordAt(plan, onset.tick);
            const uint32_t spanEnd = chord.tick + chord.length;
            // A note stops at the end of its chord's span even when the pattern holds it longer.
            const uint32_t length = Gate(std::min(onset.length, spanEnd - onset.tick), sixteenths ? 4 : 6);
            const int accent = (onset.tick - bar.tick) % Beat == 0 ? 6 : -4;
            // In the last bar, the bass plays one root for the whole bar at the first onset and
            // skips the rest; a pattern with no onsets leaves that bar empty.
            if (last && part.role == Role::Bass) {
                add(bar.tick, Gate(bar.Length(), 12), RootKey(plan, bar.chords[0], part.low), part.velocity);
                break;
            }
            if (part.role == Role::Comp) {
                for (int key : Voicing(plan, chord, part, voiced)) add(onset.tick, length, key, part.velocity + accent);
            } else if (part.role == Role::Arp) {
                const auto keys = ChordKeys(plan, chord, part.low, part.high);
                // A digit symbol indexes the chord keys in range and wraps: symbol '5' with 4 keys
                // plays keys[1].
                add(onset.tick, length, keys[static_cast<size_t>(onset.symbol - '0') % keys.size()],
                    part.velocity + accent);
            } else {
                const int root = RootKey(plan, chord, part.low);
                int key = root;
                // Symbol 5 plays root + 7, L root - 5 and O root + 12. 3 plays the second chord
                // tone, 7 the fourth tone (or the octave for a triad), and A an approach note. Any
                // other symbol plays the root.
                switch (onset.symbol) {
                case '5': key = root + 7; break;
                case 'L': key = root - 5; break;
                case 'O': key = root + 12; break;
                case '3': key = root + chord.tones[1]; break;
                case '7': key = root + (chord.tones.size() > 3 ? chord.tones[3] : 12); break;
                case 'A': {
                    const int next = RootKey(plan, ChordAt(plan, bar.tick + bar.Length()), part.low);
                    // The approach note is a semitone below the next bar's root, unless that falls
                    // more than 5 below part.low; then it is a semitone above.
                    key = next - 1 >= part.low - 5 ? next - 1 : next + 1;
                    break;
                }
                default: break;
                }
                add(onset.tick, length, key, part.velocity + accent);
            }
        }
    }
    return notes;
}

// Each '|'-separated lane holds a kit letter, one separator character, then a pattern; a letter
// missing from kit throws from at(). Every section start after the first, and the last bar, get a
// crash with a kick, and the last bar gets nothing else.
std::vector<Note> Drums(const Plan& plan, const PartSpec& part, Rng& rng)
{
    // General MIDI percussion keys: k bass drum, s snare, h closed hi-hat,
    // o open hi-hat, r ride, t low tom, c crash.
    const std::map<char, int> kit = {{'k', 36}, {'s', 38}, {'h', 42}, {'o', 46}, {'r', 51}, {'t', 45}, {'c', 49}};
    std::vector<Note> notes;
    const auto lanes = Split(part.pattern, '|');
    for (size_t b = 0; b < plan.bars.size(); ++b) {
        const Bar& bar = plan.bars[b];
        const bool sectionStart = bar.index == 0 && b > 0;
        if (b + 1 == plan.bars.size() || sectionStart) {
            notes.push_back({bar.tick, 20, 49, Velocity(part.velocity + 10)});
            notes.push_back({bar.tick, 20, 36, Velocity(part.velocity + 6)});
            if (b + 1 == plan.bars.size()) continue;
        }
        for (std::string_view lane : lanes) {
            const int key = kit.at(lane[0]);
            for (const Onset& onset : PatternOnsets(bar, lane.substr(2), plan.arrangement->beats)) {
                // The pattern's own kick on a section's first tick is skipped, since one was just
                // added.
                if (sectionStart && onset.tick == bar.tick && key == 36) continue;
                const int accent = (onset.tick - bar.tick) % Beat == 0 ? 8 : -8;
                // Beat onsets get +8 and others -8, plus a random -4..4, and the closed hi-hat
                // plays a further 16 quieter; every hit lasts 20 ticks.
                notes.push_back({onset.tick, 20, static_cast<uint8_t>(key),
                                 Velocity(part.velocity + accent + rng.Below(9) - 4 - (key == 42 ? 16 : 0))});
            }
        }
    }
    return notes;
}

// Melody, Drums and Accompaniment draw from rng, Harmony only reads the melody, Silent gives
// nothing, and every other role goes to Accompaniment.
std::vector<Note> PartNotes(const Plan& plan, const PartSpec& part, const std::vector<Note>& melody, Rng& rng)
{
    switch (part.role) {
    case Role::Melody: return Melody(plan, part, rng);
    case Role::Harmony: return Harmony(plan, part, melody);
    case Role::Drums: return Drums(plan, part, rng);
    case Role::Silent: return {};
    default: return Accompaniment(plan, part, rng);
    }
}

}  // namespace

ComposedSong Compose(const SongSpec& arrangement)
{
    const Plan plan = MakePlan(arrangement);
    ComposedSong song;
    uint8_t beats = 0;
    for (const Bar& bar : plan.bars) {
        // Adds a time signature wherever the beat count changes; beats starts at 0, so the first
        // bar always gets one.
        if (bar.beats != beats) song.base.metas.push_back(TimeSignatureMeta(bar.tick, static_cast<uint8_t>(bar.beats)));
        if (bar.tick == 0) song.base.metas.push_back(TempoMeta(0, arrangement.tempo));
        beats = static_cast<uint8_t>(bar.beats);
    }
    // A negative repeatTempoBar means none; otherwise the same tempo is restated at that bar's
    // tick.
    if (arrangement.repeatTempoBar >= 0)
        song.base.metas.push_back(
            TempoMeta(plan.bars[static_cast<size_t>(arrangement.repeatTempoBar)].tick, arrangement.tempo));
    // The sort is stable, so at tick 0 the time signature stays before the tempo.
    std::stable_sort(song.base.metas.begin(), song.base.metas.end(),
                     [](const MetaData& a, const MetaData& b) { return a.tick < b.tick; });
    song.base.endTick = plan.endTick;

    // One generator serves all parts and is seeded from the arrangement, so the same spec yields
    // the same notes.
    Rng rng{arrangement.seed};
    Keyboard keyboard;
    std::vector<Note> melody;
    std::vector<std::vector<Note>> composed(arrangement.parts.size());
    // The fill part comes last, so that its notes give way to all others.
    std::vector<size_t> order;
    // fillPart must be a valid part index; it is pushed once, after all the others.
    for (size_t i = 0; i < arrangement.parts.size(); ++i)
        if (static_cast<int>(i) != arrangement.fillPart) order.push_back(i);
    order.push_back(static_cast<size_t>(arrangement.fillPart));
    for (const size_t i : order) {
        const PartSpec& part = arrangement.parts[i];
        // A note the Keyboard rejects is dropped for good, so the fill part, running last, loses
        // every clash.
        for (const Note& note : PartNotes(plan, part, melody, rng))
            if (keyboard.Add(part.channel, note)) composed[i].push_back(note);
        // Only the first melody part's notes, after filtering, feed later Harmony parts.
        if (part.role == Role::Melody && melody.empty()) melody = composed[i];
    }
    for (size_t i = 0; i < arrangement.parts.size(); ++i) {
        const PartSpec& part = arrangement.parts[i];
        TrackData track;
        track.name = part.name;
        track.bankChannel = static_cast<uint8_t>(part.bankChannel);
        track.channel = static_cast<uint8_t>(part.channel);
        track.program = part.program;
        track.pan = part.pan;
        track.reverb = part.reverb;
        track.chorus = part.chorus;
        // The fill track stays empty in base; the caller adds a prefix of fillNotes.
        if (static_cast<int>(i) != arrangement.fillPart) track.notes = composed[i];
        song.base.tracks.push_back(track);
    }
    song.fillTrack = static_cast<size_t>(arrangement.fillPart);
    const std::string_view priority(arrangement.fillOrder);
    // A note's rank is the position of its section letter in fillOrder, and letters not listed
    // rank after all others. Example: fillOrder "CB" puts notes in C bars first, then B, then the
    // rest, each group by tick.
    auto rank = [&](const Note& note) {
        const size_t at = priority.find(BarAt(plan, note.tick).letter);
        return at == std::string_view::npos ? priority.size() : at;
    };
    song.fillNotes = composed[song.fillTrack];
    // The sort is stable, so notes of equal rank and tick keep their composed order.
    std::stable_sort(song.fillNotes.begin(), song.fillNotes.end(), [&](const Note& a, const Note& b) {
        return std::make_pair(rank(a), a.tick) < std::make_pair(rank(b), b.tick);
    });
    return song;
}
