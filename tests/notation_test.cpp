// The notation as the speaker voice plays it, on the virtual clock.
#include <gtest/gtest.h>

#include "library/play_settings.h"
#include "notation/note_interpreter.h"
#include "notation/play_command.h"
#include "tests/test_platform.h"
#include "text/cp437.h"

namespace {
struct Expected {
    uint16_t hz;
    uint64_t startMs, lengthMs;
};

std::vector<Tone> Play(const std::string& notation)
{
    TestMachine setup;
    setup.arguments = {notation};
    EXPECT_EQ(RunTiralo(setup), 0);
    return SpeakerTones();
}

void ExpectTones(const std::string& notation, const std::vector<Expected>& expected)
{
    const std::vector<Tone> tones = Play(notation);
    ASSERT_EQ(tones.size(), expected.size()) << notation;
    for (size_t i = 0; i < tones.size(); ++i) {
        EXPECT_EQ(tones[i].hz, expected[i].hz) << notation << " tone " << i;
        EXPECT_EQ(tones[i].startMs, expected[i].startMs) << notation << " tone " << i;
        EXPECT_EQ(tones[i].lengthMs, expected[i].lengthMs) << notation << " tone " << i;
    }
}
}  // namespace

TEST(Notation, TheUsageExamplePlaysItsEighthNotes)
{
    // G3EGEGE holds six note letters: six eighth notes, G and E alternating.
    std::vector<Expected> expected;
    for (int i = 0; i < 6; ++i) expected.push_back({uint16_t(i % 2 == 0 ? 392 : 329), uint64_t(128 * i), 128});
    ExpectTones("G3EGEGE", expected);
}

TEST(Notation, EdgeCasesOfTheCommandTable)
{
    const struct {
        const char* notation;
        std::vector<Expected> tones;
    } cases[] = {
        {"C", {{261, 0, 512}}},
        {"#C", {{277, 0, 512}}},
        {"C#", {{261, 0, 512}}},  // the sharp waits for a note that never comes
        {"C#D", {{261, 0, 512}, {311, 512, 512}}},
        {"##C", {{277, 0, 512}}},
        {"#E", {{349, 0, 512}}},                   // E# is F
        {"#_C", {{277, 512, 512}}},                // the sharp passes over the rest
        {"bB", {{493, 0, 512}, {493, 512, 512}}},  // B is read as H
        {".C2", {{261, 0, 384}}},                  // dotted quarter
        {"C.D", {{261, 0, 512}, {293, 512, 768}}},
        {"._C", {{261, 768, 512}}},  // the speaker's rest takes the dot
        {"C12", {{261, 0, 512}}},    // one digit taken, the 2 passed over
        {"3C", {{261, 0, 512}}},
        {"Z5CD", {{293, 0, 512}}},               // Z5C sets 1024 and swallows the C
        {"Z 5C", {{261, 0, 250}}},               // a blank and 5: half a second
        {"Z$AC", {{261, 0, 500}}},               // hexadecimal ten
        {"Z00C_D", {{261, 0, 0}, {293, 0, 0}}},  // every length 0 ms
        {"Z-1C", {{261, 0, 512}}},               // negative: read as unreadable
        {"Z10C0", {{261, 0, 1000}}},
        {"XKC", {{2093, 0, 512}}},
        {"XkC", {{261, 0, 512}}},           // lower case selects nothing
        {"XZC", {{261, 0, 512}}},           // consumes the letter
        {"XDCC#CDD#D", {{19, 2560, 512}}},  // 16, 17 and 18 Hz sound as rests
        {"X!C", {{261, 0, 512}}},           // an argument never acts
        {"I5C!D", {{293, 0, 512}}},         // three characters skipped, the "!" too
        {"C!D", {{261, 0, 512}}},
        {"\"a!\"C<b!>D", {{261, 0, 512}, {293, 512, 512}}},
        {"#H", {{523, 0, 512}}},  // a sharp H is the next octave's C
        {"XK#H", {{4186, 0, 512}}},
        {"cdefgah",
         {{261, 0, 512},
          {293, 512, 512},
          {329, 1024, 512},
          {349, 1536, 512},
          {392, 2048, 512},
          {440, 2560, 512},
          {493, 3072, 512}}},
        {"_á", {{440, 512, 512}}},  // á plays the note A
        {"1_2C", {{261, 256, 256}}},
        {"C9D0", {{261, 0, 2}, {293, 2, 1024}}},
        {"\"no end C", {}},
        {"<no end C", {}},
    };
    for (const auto& c : cases) ExpectTones(c.notation, c.tones);
}

TEST(Notation, TitlesAndLyricsAppearAsPlaybackReachesThem)
{
    EXPECT_EQ(RunTiralo(std::vector<std::string>{"\"Hej\"C<Hej.>D<><sista>"}), 0);
    EXPECT_EQ(Output(), "\r\n\"Hej\"\nHej. \n sista ");
    EXPECT_EQ(SpeakerTones().size(), 2u);

    EXPECT_EQ(RunTiralo(std::vector<std::string>{"\"no", "end", "C"}), 0);
    EXPECT_EQ(Output(), "\r");
    EXPECT_TRUE(SpeakerTones().empty());
}

TEST(Notation, WithoutShowTextNothingIsWrittenButAllIsSkippedAlike)
{
    RunOnMachine({}, [] { EXPECT_EQ(NoteInterpreter(false, MakeText("\"T\"C<a.>D "), Voice::Speaker), 0); });
    EXPECT_EQ(Machine().transcript, "");
    EXPECT_EQ(SpeakerTones().size(), 2u);
}

TEST(Notation, SettingsCarryFromLineToLineAndZ5AtALineEndGivesHalfASecond)
{
    RunOnMachine({}, [] {
        static_cast<void>(NoteInterpreter(true, MakeText("Z5"), Voice::Speaker));
        EXPECT_EQ(PlaySettings().WholeNoteMs, 500);
        static_cast<void>(NoteInterpreter(true, MakeText("XK"), Voice::Speaker));
        static_cast<void>(NoteInterpreter(true, MakeText("C "), Voice::Speaker));
        static_cast<void>(NoteInterpreter(true, MakeText("Z"), Voice::Speaker));
        EXPECT_EQ(PlaySettings().WholeNoteMs, 1024);
    });
    ASSERT_EQ(SpeakerTones().size(), 1u);
    EXPECT_EQ(SpeakerTones()[0].hz, 2093);
    EXPECT_EQ(SpeakerTones()[0].lengthMs, 250u);
}

TEST(Notation, AKeyStopsPlaybackAfterTheCurrentSymbol)
{
    std::string mouseBurst;
    for (int i = 1; i <= 60; ++i) mouseBurst += "\x1b[<35;" + std::to_string(i) + ";5M";
    const struct {
        uint64_t atMs;
        std::string bytes;
        size_t tonesPlayed;
        uint8_t stopKey;
    } cases[] = {
        {100, "\r", 1, 13},  // Enter, pressed during the first whole note
        {100, "a", 1, 'a'},
        {100, "\x1bOP", 2, 59},  // F1: its first code 0 does not stop, its scan code does
        {100, "\x1b", 1, 27},    // a lone Escape
        {1014, "\x1b", 1, 27},   // its window runs past the note's end: decided before the next
        {100, mouseBurst + "x", 1, 'x'},
    };
    for (const auto& c : cases) {
        TestMachine setup;
        setup.keys = {{c.atMs, c.bytes}};
        uint8_t stopKey = 0;
        RunOnMachine(setup, [&] { stopKey = PlayCommand(true, MakeText("C0D0E0F0 ")); });
        EXPECT_EQ(stopKey, c.stopKey);
        EXPECT_EQ(SpeakerTones().size(), c.tonesPlayed);
        EXPECT_EQ(SpeakerTones()[0].lengthMs, 1024u);  // the note under the key is played out
    }
    TestMachine setup;
    setup.arguments = {"C0D0"};
    setup.keys = {{100, {13}}};
    EXPECT_EQ(RunTiralo(setup), 0);  // a key never changes the exit code
}

TEST(Notation, AnyBytesPlayWithoutHarm)
{
    std::string everyByte;
    for (int c = 1; c < 256; ++c) everyByte += static_cast<char>(c);
    for (const std::string& text : {everyByte, std::string(3000, 'Z'), std::string(300, '<'), std::string("X"),
                                    std::string("I"), std::string("Z")}) {
        TestMachine setup;
        setup.arguments = {text};
        EXPECT_EQ(RunTiralo(setup), 0);
    }
}
