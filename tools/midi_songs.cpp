/*
 * Builds the table of eighteen SongSpec descriptions for the composer. Each entry gives number,
 * title, tempo, metre, tonic and mode, the sections with one chord token per bar, the form, the
 * melody rhythms, and the parts. It also names the part that takes the fill notes, the section
 * order for those notes, the seed, the exact image size and an optional tempo-repeat bar. P and
 * Quiet shorten the PartSpec literals by using one channel for both bank select and notes.
 */
#include "midi_songs.h"

namespace {

// Short forms for the part table below: a part with notes, and one that only
// sends its opening events.
PartSpec P(const char* name, int channel, int program, Role role, int low, int high, int velocity,
           const char* pattern = "", int pan = -1, int reverb = -1, int chorus = -1)
{
    // Bank select and notes share one channel here. A part that needs them apart, like the first
    // part of song 7, is written as a full literal.
    return {name, channel, channel, program, pan, reverb, chorus, role, low, high, velocity, pattern};
}
PartSpec Quiet(int channel, const char* name = "")
{
    // Per the Role comment, a Silent part plays no notes. Its velocity of 1 and full key range
    // only keep the fields within their stated ranges. With no program or controllers, its track
    // opens with just the bank select, plus the name if one is given.
    return {name, channel, channel, -1, -1, -1, -1, Role::Silent, 0, 127, 1, ""};
}

}  // namespace

// Titles, tempi, metres, channels and programs as the program's song table
// gives them; melodies, chords and patterns are our own.
std::vector<SongSpec> EmbeddedSongSpecs()
{
    // Songs are pushed in number order, so index i holds number i + 1. Every fillOrder starts with
    // B.
    std::vector<SongSpec> songs;

    // clang-format off
    songs.push_back({1, "LIMELIGHT", 649350, 4, 62, Mode::Major,
        {{'I', "I IV/V I V7"}, {'A', "I vi ii V7 I IV V7 I"}, {'B', "IV V7 iii vi ii V7 I V7"}, {'O', "IV V7 I I"}},
        "IAABAO", "x---x-x- x--xx--- x-----x- x-x-x--- x--x--x-",
        {P("Upper", 0, 56, Role::Melody, 62, 81, 92, "", -1, 40),
         P("Upper1", 1, 73, Role::Counter, 57, 72, 58),
         P("Lower", 1, -1, Role::Pad, 50, 66, 46, "", 64, 50, 20),
         P("Lower1", 3, 37, Role::Arp, 45, 62, 56, "0-1-2-1-"),
         P("Pedal", 3, 58, Role::Bass, 38, 50, 78, "R-------")},
        3, "BAIO", 0x1A2B3C01u, 3396, -1});

    // 120 beats per minute. The 16-letter form plays 108 bars. Each rhythm has 16 characters, so
    // in a 4-beat bar each character is a sixteenth. Part 5, named Drum but an Arp on channel 2,
    // takes the fill notes.
    songs.push_back({2, "DANCING QUEEN", 500000, 4, 57, Mode::Major,
        {{'I', "I IV I IV"}, {'A', "I IV I IV vi ii V7 V7"}, {'P', "ii iii IV V"},
         {'B', "I IV/I vi V IV I/vi ii V7"}, {'C', "vi ii V I vi IV V7 V7"}, {'O', "I IV I I"}},
        "IAAPBBIAPBBCCBBO", "x.x.x-x-x---x.x. x---x.x.x.x-x--- ..x.x.x.x---x-x. x-x-x---x.x.x---",
        {P("Song", 0, 75, Role::Melody, 64, 83, 100, "", 64, 60),
         P("Upper 1", 0, 42, Role::Harmony, 57, 76, 72),
         P("Upper 2", 0, 1, Role::Comp, 52, 71, 62, "..x-..x-", 40, 50, 30),
         P("Upper 3", 1, 40, Role::Counter, 45, 60, 52),
         P("Lower", 1, 32, Role::Bass, 33, 45, 92, "RORORORO"),
         P("Drum", 2, 114, Role::Arp, 64, 84, 58, "0.1.2.1.0.1.2.3.", 90, 70),
         Quiet(6)},
        5, "BCAPIO", 0x1A2B3C02u, 24553, -1});

    // 3 beats at about 178.8 beats per minute. The 6-character rhythms therefore give eighths. The
    // form plays 108 bars. Empty names write no track name event, and the Comp at index 1 takes
    // the fill notes.
    songs.push_back({3, "NORWEGIAN WOOD", 335570, 3, 64, Mode::Mixolydian,
        {{'I', "I I bVII I"}, {'A', "I I bVII I I IV bVII I"}, {'B', "i i IV IV i ii V V"}, {'O', "I bVII I I"}},
        "IAABAAIAABAABAO", "x-x-x- x--xx- x-xxx- x--x-x x---x- x--x--",
        {P("", 0, 68, Role::Melody, 64, 83, 90, "", -1, 50),
         P("", 1, 57, Role::Comp, 52, 67, 52, "..x-x-", 48),
         P("", 2, 58, Role::Bass, 40, 52, 80, "R---5-")},
        1, "BAIO", 0x1A2B3C03u, 4485, -1});

    // About 154.8 beats per minute over 64 bars. The fill part's Comp pattern "..x-..x-" strikes
    // on eighths 2 and 6, the second and fourth beats, and holds each for one more eighth.
    songs.push_back({4, "TAXMAN", 387596, 4, 62, Mode::Mixolydian,
        {{'I', "I7 I7 I7 I7"}, {'A', "I7 I7 IV7 I7 I7 I7 V7 I7"}, {'B', "bVII bVII IV IV bVII bVII V7 V7"},
         {'O', "I7 I7 I7 I7"}},
        "IAABAABAO", "x.x.x-x. .xx.x-x- x-x.xx.- x..x.x-. x--x--x-",
        {P("", 0, 27, Role::Melody, 62, 81, 96, "", 70),
         P("", 1, 25, Role::Comp, 55, 71, 60, "..x-..x-", 40),
         P("", 2, 30, Role::Counter, 50, 64, 54),
         P("", 3, 24, Role::Arp, 43, 62, 56, "0-------"),
         P("", 4, 28, Role::Bass, 38, 50, 88, "R---5---", -1, 30)},
        1, "BAIO", 0x1A2B3C04u, 5500, -1});

    // 84 beats per minute in Dorian on key 62, with a form of 72 bars. Every program is -1, so no
    // track sends a program change. Part 2, the Comp, takes the fill notes.
    songs.push_back({5, "COME TOGETHER", 714285, 4, 62, Mode::Dorian,
        {{'I', "i7 i7 i7 i7"}, {'A', "i7 i7 i7 i7 IV7 IV7 i7 i7"}, {'B', "bVI bVI V7 V7 bVI bVI V7 V7"},
         {'C', "bIII IV bIII IV i7 i7 V7 V7"}, {'O', "i7 i7 i7 i7"}},
        "IAABAABCAO", "x.x.x--- ..x.x-x- x-x-x.x. x---..x-",
        {P("", 0, -1, Role::Melody, 62, 79, 92, "", -1, 40),
         P("", 1, -1, Role::Counter, 50, 65, 50),
         P("", 2, -1, Role::Comp, 55, 70, 56, "..x...x.", 44),
         P("", 3, -1, Role::Bass, 38, 50, 90, "R--.R-5-"),
         P("", 4, -1, Role::Harmony, 55, 74, 62)},
        2, "BCAIO", 0x1A2B3C05u, 5837, -1});

    // 120 beats per minute over 64 bars. Quiet(1) sends only a bank select on channel 1. The Comp
    // at index 2 takes the fill notes.
    songs.push_back({6, "GET BACK", 500000, 4, 57, Mode::Mixolydian,
        {{'I', "I I I I"}, {'A', "I I I I IV IV I I"}, {'B', "I I IV I V IV I I"}, {'O', "I I I I"}},
        "IAABAABAO", "x.x.x-x. x-x-x.x. .x.xx-x- x.xx.x--",
        {P("", 0, -1, Role::Melody, 61, 79, 96, "", -1, 40),
         Quiet(1),
         P("", 2, -1, Role::Comp, 52, 69, 58, "..x-..x-", 80),
         P("", 3, -1, Role::Bass, 33, 45, 90, "R---5---")},
        2, "BAIO", 0x1A2B3C06u, 5236, -1});

    // The first part is a literal, so its bank select goes on channel 15 while its notes and
    // pattern run on channel 0. That part, with no program, is also the fill part. The B section
    // ends with a 5-beat bar, and the form plays 92 bars.
    songs.push_back({7, "CHIQUITITA", 500000, 4, 57, Mode::Minor,
        {{'I', "i bVI bVII i"}, {'A', "i i iv iv bVII bVII bIII V7"}, {'B', "bVI bVII bIII bVI iv V7 i V7:5"},
         {'C', "bVI bVI bVII bVII bIII bIII V7 V7"}, {'O', "i bVI bVII i"}},
        "IAABABICAABBO", "x.x.x-x-x---x.x. x---x.x.x-x----- ..x.x.x.x---x-x. x-x-x---x---x---",
        {{"", 15, 0, -1, -1, -1, -1, Role::Arp, 57, 81, 50, "0123432101234321"},
         P("", 1, 68, Role::Melody, 64, 84, 96, "", 60, 50),
         P("", 2, 69, Role::Counter, 52, 69, 56, "", 40, 40),
         P("", 3, 33, Role::Bass, 33, 45, 86, "R-.5R-5-")},
        0, "BCAIO", 0x1A2B3C07u, 16231, -1});

    // About 165.6 beats per minute. The form plays 108 bars, and A ends on a bar split between IV
    // and V. Quiet parts sit at indexes 1 and 4, and the Arp at 2 takes the fill notes.
    songs.push_back({8, "FROM BOTH SIDES NOW", 362318, 4, 65, Mode::Major,
        {{'I', "I IV I IV"}, {'A', "I IV I IV vi ii IV/V I"}, {'B', "IV I IV I vi IV V V"}, {'O', "IV V I I"}},
        "IAABAAIAABAABAO", "x---x-x- x-x-x--- x--x--x- x-------",
        {P("", 0, 48, Role::Melody, 65, 84, 86, "", -1, 60),
         Quiet(1),
         P("", 2, 24, Role::Arp, 53, 72, 54, "01210121", 50),
         P("", 3, 43, Role::Bass, 29, 41, 76, "R---5---"),
         Quiet(4)},
        2, "BAIO", 0x1A2B3C08u, 6437, -1});

    // About 174 beats per minute, with an 8-bar intro. The form IABAO plays 36 bars. Two Bass
    // parts sit on channels 3 and 4, with the second one octave lower (keys 24..36).
    songs.push_back({9, "SWINGING SAFARI", 344827, 4, 60, Mode::Major,
        {{'I', "I IV I V7 I IV I V7"}, {'A', "I IV I V7 I IV V7 I"}, {'B', "IV IV I I V7 V7 I I"}, {'O', "I V7 I I"}},
        "IABAO", "x.xxx.x. x-x.x-x. xx.x.xx- x.x.x--- xxx.x.xx",
        {P("", 0, 75, Role::Melody, 67, 88, 100, "", 64, 50),
         P("", 1, 73, Role::Harmony, 60, 81, 74),
         P("", 2, 73, Role::Arp, 60, 79, 56, "0121012101210121", 90),
         P("", 3, 36, Role::Bass, 36, 48, 90, "R.5.R.5."),
         P("", 4, 38, Role::Bass, 24, 36, 70, "R-.R-.R-")},
        2, "BAIO", 0x1A2B3C09u, 5557, -1});

    // About 136.8 beats per minute. Section A has 16 bars and B has a 2-beat bar, so the form
    // plays 120 bars. Melody and Harmony share channel 0, and the Arp at 2 takes the fill notes.
    songs.push_back({10, "FERNANDO", 438596, 4, 57, Mode::Major,
        {{'I', "I IV I V"}, {'A', "I I IV I ii V7 I I vi vi IV I ii V7 I I"},
         {'B', "IV V I vi ii V7:2 I I"}, {'C', "vi iii IV I ii V V7 V7"}, {'O', "I IV I I"}},
        "IAABAABCABO", "x---x.x.x-x-x--- x.x.x---x---x--- x-----x-x-x-x--- ..x-x-x-x-------",
        {P("No Name", 0, -1, Role::Melody, 64, 83, 92, "", -1, 50),
         P("", 0, -1, Role::Harmony, 57, 74, 64),
         P("", 2, -1, Role::Arp, 52, 71, 50, "0.1.2.1.0.1.2.1.", 40),
         Quiet(3),
         P("", 4, -1, Role::Bass, 33, 45, 84, "R-----5-")},
        2, "BCAIO", 0x1A2B3C10u, 14211, -1});

    // About 202.8 beats per minute, with a form of 100 bars. Quiet(1) only sends its bank select,
    // and the Arp at index 2 takes the fill notes.
    songs.push_back({11, "PROUD MARY", 295857, 4, 62, Mode::Major,
        {{'I', "I I I I"}, {'A', "I I I I IV IV I I"}, {'B', "V V IV IV I I I I"}, {'O', "I I I I"}},
        "IAABAABAIAABAO", "x---x--- x-x---x- x------- x---x-x-",
        {P("", 0, 75, Role::Melody, 62, 81, 96, "", -1, 50),
         Quiet(1),
         P("", 2, 73, Role::Arp, 62, 79, 52, "01210121", 84),
         P("", 3, 36, Role::Bass, 33, 45, 90, "R---5---")},
        2, "BAIO", 0x1A2B3C11u, 5038, -1});

    // About 128.4 beats per minute on key 55, with a form of 80 bars. The Arp at index 1 takes the
    // fill notes, and Quiet(3) plays none.
    songs.push_back({12, "THANK YOU FOR THE MUSIC", 467289, 4, 55, Mode::Major,
        {{'I', "I vi ii V7"}, {'A', "I iii IV I ii V7 I V7"}, {'B', "IV V7 iii vi ii V7 I I"},
         {'C', "vi vi ii ii V V7 I V7"}, {'O', "IV V7 I I"}},
        "IAABAABCBBO", "x-x-x--- x---x-x-x.x.x--- x-x.x-x- x--x--x-",
        {P("", 0, 68, Role::Melody, 62, 81, 94, "", -1, 50),
         P("", 1, 105, Role::Arp, 55, 74, 50, "0121012101210121", 36),
         P("", 2, 17, Role::Comp, 55, 70, 52, "..x-..x-", 90),
         Quiet(3),
         P("", 4, 16, Role::Bass, 31, 43, 80, "R---5---")},
        1, "BCAIO", 0x1A2B3C12u, 11649, -1});

    // 120 beats per minute over 64 bars. Four parts share channel 0 and two Bass parts share
    // channel 1. The fill Comp "x--x--x-" strikes on eighths 0, 3 and 6.
    songs.push_back({13, "IF I WERE A CARPENTER", 500000, 4, 60, Mode::Mixolydian,
        {{'I', "I bVII IV I"}, {'A', "I bVII IV I I bVII IV I"}, {'B', "IV IV I I IV IV V V"}, {'O', "I bVII IV I"}},
        "IAABAABAO", "x-x-x--- x--x--x- x-x-x-x- x---x---",
        {P("", 0, 11, Role::Melody, 60, 79, 92, "", -1, 40),
         P("", 0, 42, Role::Counter, 48, 62, 54),
         P("", 0, 65, Role::Harmony, 52, 74, 60, "", -1, -1, 30),
         P("", 0, 25, Role::Comp, 52, 67, 52, "x--x--x-"),
         P("", 1, 14, Role::Bass, 24, 36, 70, "R-------"),
         P("", 1, 37, Role::Bass, 36, 48, 84, "R--5--R-", 60)},
        3, "BAIO", 0x1A2B3C13u, 6226, -1});

    // All six parts use channel 0. The Bass pattern "R--5R-3-" plays root, fifth, root and third
    // on eighths 0, 3, 4 and 6. The Arp at index 5 takes the fill notes.
    songs.push_back({14, "FOR ONCE IN MY LIFE", 500000, 4, 53, Mode::Major,
        {{'I', "I IM7 I7 IV"}, {'A', "I IM7 I7 IV iv I V7 I"}, {'B', "ii V7 I vi ii V7 I I7"}, {'O', "IV iv I I"}},
        "IAABAABAO", "x-x-x--- x--x--x- ..x-x-x-x------- x-xx-x--",
        {P("", 0, 105, Role::Melody, 65, 84, 96, "", -1, 40),
         P("", 0, 42, Role::Counter, 53, 67, 54),
         P("", 0, -1, Role::Harmony, 57, 76, 62),
         P("", 0, 36, Role::Bass, 29, 43, 84, "R--5R-3-"),
         P("", 0, 50, Role::Pad, 48, 64, 44, "", 64, 60, 40),
         P("", 0, 19, Role::Arp, 60, 79, 48, "01210121")},
        5, "BAIO", 0x1A2B3C14u, 9902, -1});

    // The only song with a tempo repeat, at bar 60 of its 92 bars. The drum patterns are on a
    // sixteenth grid: k on 0 and 8, s on 4 and 12, h on 6 and 14. Notes go to channel 9.
    songs.push_back({15, "WHILE MY GUITAR GENTLY WEEPS", 500000, 4, 57, Mode::Minor,
        {{'I', "i bVII bVI V7"}, {'A', "i bVII bVI bVI i bVII iv V7"}, {'B', "bVI bVII bIII bVI iv iv V7 V7"},
         {'O', "i bVII bVI i"}},
        "IAABAABAIABAO", "x-x-x--- x---x-x- x-x.x-x- x--x--x-",
        {P("", 0, 29, Role::Melody, 64, 84, 98, "", 70, 60),
         P("", 1, -1, Role::Arp, 57, 76, 50, "0.1.2.1."),
         P("", 2, 30, Role::Bass, 33, 45, 82, "R-.RR-.R"),
         P("", 9, -1, Role::Drums, 0, 127, 90, "k:x.......x.......|s:....x.......x...|h:......x.......x."),
         Quiet(4)},
        1, "BAIO", 0x1A2B3C15u, 10820, 60});

    // There is no intro. Section A has 16 bars, so AABABAO plays 84 bars, and fillOrder leaves out
    // I. The Comp at index 2 takes the fill notes.
    songs.push_back({16, "SLOOP JOHN B", 500000, 4, 55, Mode::Major,
        {{'A', "I I I I I I V V I I IV IV I V7 I I"}, {'B', "IV IV I I V7 V7 I I"},
         {'O', "IV V7 I I"}},
        "AABABAO", "x.xx.x-x x-x.xx-- xx-x-.x- x-x-x---",
        {P("", 0, 73, Role::Melody, 62, 83, 96, "", -1, 50),
         P("", 1, 68, Role::Harmony, 55, 76, 64),
         P("", 2, 105, Role::Comp, 50, 67, 54, "x.x.x.xx", 80, 30)},
        2, "BAO", 0x1A2B3C16u, 9853, -1});

    // On key 52, the 15-letter form plays 108 bars. The Arp pattern's digit 3 reaches a fourth
    // chord tone above the range's bottom. That Arp, at index 2, takes the fill notes.
    songs.push_back({17, "BABY JANE", 500000, 4, 52, Mode::Major,
        {{'I', "I V vi IV"}, {'A', "I V vi IV I V IV V"}, {'B', "vi IV I V vi IV V V"},
         {'C', "IV V iii vi ii V7 I I"}, {'O', "I V IV I"}},
        "IAABAABCBBIABBO", "x.x.x-x- x---x.x. .xx.x-x- x-x.x---",
        {P("", 0, 73, Role::Melody, 64, 86, 96, "", -1, 50),
         P("", 1, 68, Role::Counter, 55, 71, 56),
         P("", 2, 75, Role::Arp, 59, 79, 50, "0121012301210123", 84, 50),
         P("", 3, 43, Role::Bass, 28, 40, 84, "R.R.5.R."),
         Quiet(4)},
        2, "BCAIO", 0x1A2B3C17u, 16065, -1});

    // On key 50, the 16-letter form plays 120 bars. Pad and Bass send no program change, and the
    // Arp at index 2 takes the fill notes.
    songs.push_back({18, "MANDOLIN WIND", 500000, 4, 50, Mode::Major,
        {{'I', "I IV I IV"}, {'A', "I IV I V I IV V I"}, {'B', "vi IV I V vi IV V V"}, {'C', "IV IV I I ii ii V V"},
         {'O', "I IV I I"}},
        "IAABAABCAABAABAO", "x---x-x- x-x-x--- x--x--x- x-x-x-x-",
        {P("", 0, -1, Role::Melody, 62, 81, 92, "", -1, 50),
         P("", 1, -1, Role::Counter, 50, 65, 52),
         P("", 2, 105, Role::Arp, 55, 76, 50, "0121012101210121", 80, 40),
         P("", 3, -1, Role::Bass, 26, 38, 82, "R---5---"),
         P("", 4, -1, Role::Pad, 50, 66, 40, "", 40)},
        2, "BCAIO", 0x1A2B3C18u, 14080, -1});
    // clang-format on

    return songs;
}
