// A small rule-based arranger: from a song's form, its chord progressions and
// a few patterns per part it writes melody, harmony, accompaniment, bass and
// drums. Every choice comes from the song's fixed seed, so the same
// description always gives the same notes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "midi_song_writer.h"

enum class Mode { Major, Minor, Dorian, Mixolydian };

// Melody: the tune, from the song's rhythms. Harmony: a chord tone under each
// longer melody note. Counter: sustained chord tones, half a bar each.
// Pad: held chords. Comp: chords struck on the pattern. Arp: broken chords on
// the pattern. Bass: the pattern's root, fifth, octave... Drums: channel 9
// pattern. Silent: opening events only, no notes.
enum class Role { Melody, Harmony, Counter, Pad, Comp, Arp, Bass, Drums, Silent };

struct PartSpec {
    const char* name;         // track name, "" for none
    int bankChannel;          // channel 0..15 of the bank select
    int channel;              // channel 0..15 of program change and notes
    int program;              // 0..127, -1 for none
    int pan, reverb, chorus;  // controller 10/91/93 values, -1 for none
    Role role;
    int low, high;  // MIDI key range of the part
    int velocity;   // 1..127, the part's base loudness
    // Per bar (cycled for longer bars), one character per eighth or per
    // sixteenth (the length decides). Comp: x hit, - hold, . rest.
    // Arp: digit = index into the chord tones from the range's bottom.
    // Bass: R root, 5 fifth, L fifth below, O octave, 3 third, 7 seventh,
    // A step to the next chord's root. Drums: "k:...|s:...|h:..." per key.
    const char* pattern;
};

struct SectionSpec {
    char letter;  // I and O are instrumental (no melody or harmony)
    // One token per bar: a Roman numeral relative to the tonic's major scale
    // (upper case major, lower case minor; b/# prefix; suffixes 7, M7, o, s4),
    // "X/Y" splits the bar in two, ":n" gives the bar n beats.
    const char* chords;
};

struct SongSpec {
    int number;  // 1..18, table order
    const char* title;
    uint32_t tempo;  // microseconds per quarter note
    int beats;       // beats of the ordinary bar (3 or 4)
    int tonic;       // MIDI key of the tonic
    Mode mode;
    std::vector<SectionSpec> sections;
    const char* form;             // section letters in playing order
    const char* rhythms;          // melody rhythms, blank-separated, same grid rule as patterns
    std::vector<PartSpec> parts;  // the tracks after the first, in order
    int fillPart;                 // index into parts: its notes fit the byte size
    const char* fillOrder;        // section letters, most wanted first, for the fill notes
    uint32_t seed;
    size_t bytes;        // exact size of the image
    int repeatTempoBar;  // bar that repeats the tempo, -1 for none
};

struct ComposedSong {
    SongData base;                // every part, the fill part without its fill notes
    size_t fillTrack = 0;         // index into base.tracks
    std::vector<Note> fillNotes;  // in the order they are to be added
};

[[nodiscard]] ComposedSong Compose(const SongSpec& arrangement);
