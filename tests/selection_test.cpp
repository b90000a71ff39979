// What a command text selects: special forms, the MIDI clause, the title
// search and the library lines.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "library/play_settings.h"
#include "library/select_start.h"
#include "library/song_library.h"
#include "tests/test_platform.h"
#include "text/cp437.h"
#include "text/folding.h"

namespace {
namespace fs = std::filesystem;

// True when the run's transcript holds the listing heading; the cases below expect it only from
// the L form.
bool Listed() { return Machine().transcript.find("MusikBibliotek..:") != std::string::npos; }
// True when the transcript holds the Notskrift: heading, which the tests take as the mark of the
// usage text.
bool Usage() { return Machine().transcript.find("Notskrift:") != std::string::npos; }

// Reads the whole file in binary mode so no bytes are translated; a file that cannot be opened
// yields an empty string, since the iterator over a failed stream starts at its end.
std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Scratch directory named with the process id, so test processes running at the same time get
// separate ones; it is made on construction and removed with all its contents on destruction,
// which also runs when an assertion ends a test early.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("tiralo-selection-" + std::to_string(getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

// Every title of the library with its line.
std::vector<std::pair<uint16_t, std::string>> Titles()
{
    std::vector<std::pair<uint16_t, std::string>> titles;
    for (uint16_t n = 1; n <= LibraryLineCount; ++n) {
        CountedText title;
        if (LineTitle(LibraryLine(n), title)) titles.emplace_back(n, ToString(title));
    }
    return titles;
}
}  // namespace

TEST(Selection, SpecialFormsAreWholeCommandTexts)
{
    // Each case gives the arguments and whether the listing and the usage text must appear. A form
    // counts only as the whole command text: L or ? with a further argument, or LL, is neither,
    // while no arguments, MIDI alone and --help give the usage text.
    const struct {
        std::vector<std::string> arguments;
        bool listing, usage;
    } cases[] = {
        {{"L"}, true, false},    {{"l"}, true, false},   {{"L", "x"}, false, false},
        {{"?"}, false, true},    {{}, false, true},      {{"?", "x"}, false, false},
        {{"MIDI"}, false, true}, {{"LL"}, false, false}, {{"--help"}, false, true},
    };
    for (const auto& c : cases) {
        TestMachine setup;
        setup.arguments = c.arguments;
        setup.textMode = false;  // no page prompts
        EXPECT_EQ(RunTiralo(setup), 0);
        EXPECT_EQ(Listed(), c.listing) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(Usage(), c.usage) << ::testing::PrintToString(c.arguments);
        // No case sounds a note, since the texts that are neither form hold no note letter.
        EXPECT_TRUE(SpeakerTones().empty());
    }
}

TEST(Selection, TheMidiClauseMakesItsFileAndIsCutOff)
{
    // The relative name out.mid is created inside the scratch directory; the old working directory
    // is kept so it can be restored before the directory is removed.
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path);
    const struct {
        std::vector<std::string> arguments;
        bool fileMade;
        size_t tones;
        bool usage, listing;
    } cases[] = {
        {{"C", "MIDI", "out.mid"}, true, 1, false, false},
        {{"MIDI", "out.mid"}, true, 0, true, false},         // an empty text remains: the usage text
        {{"L", "MIDI", "out.mid"}, true, 0, false, true},    // the clause is cut before the forms
        {{"_MIDI"}, false, 0, false, false},                 // the keyword and its blank, no name
        {{"C", "midi", "out.mid"}, false, 1, false, false},  // lower case is no clause
        {{"C", "MIDI", "missing/x.mid"}, false, 1, false, false},
    };
    for (const auto& c : cases) {
        // Removed first so that fs::exists below reflects only the current case and not a file
        // left by an earlier one.
        fs::remove("out.mid");
        TestMachine setup;
        setup.arguments = c.arguments;
        setup.textMode = false;
        EXPECT_EQ(RunTiralo(setup), 0);
        EXPECT_EQ(fs::exists("out.mid"), c.fileMade) << ::testing::PrintToString(c.arguments);
        if (c.fileMade) {
            EXPECT_EQ(FileText("out.mid").substr(0, 4), "MThd");  // the song itself: midi_file_test
        }
        // Tones come only from text before the clause: the C plays even when the file cannot be
        // made, because missing/x.mid names a directory that does not exist.
        EXPECT_EQ(SpeakerTones().size(), c.tones) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(Usage(), c.usage);
        EXPECT_EQ(Listed(), c.listing);
    }
    // An existing file is replaced.
    std::ofstream("out.mid") << std::string(100, 'x');
    // This run writes over a file filled with a hundred x bytes, and the check below passes only
    // if none of those old bytes are left.
    TestMachine setup;
    setup.arguments = {"C", "MIDI", "out.mid"};
    EXPECT_EQ(RunTiralo(setup), 0);
    EXPECT_EQ(FileText("out.mid").find('x'), std::string::npos);
    // The working directory is restored before dir goes out of scope, so removing the scratch
    // directory does not take away the process's current directory.
    fs::current_path(before);
}

TEST(Selection, TheKeywordCountsInsideAWord)
{
    TestMachine setup;
    setup.arguments = {"CDMIDIEF"};  // "CD" plays; "EF " names a file that is made
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path);
    EXPECT_EQ(RunTiralo(setup), 0);
    // The file made is F: as in the _MIDI case, the one character after the keyword is passed over
    // in place of the blank, so E is not part of the name.
    EXPECT_TRUE(fs::exists("F"));
    fs::current_path(before);
    // Two tones, C and D, come from the text before the keyword, and nothing after the keyword
    // plays.
    EXPECT_EQ(SpeakerTones().size(), 2u);
}

TEST(Selection, HelpAndVersionAreAnsweredOnlyAsTheWholeCommandLine)
{
    // Only --help or --version, exact and lower case and standing alone, is answered. With a
    // further argument or in upper case the text is played as notation, and its note letters
    // sound.
    const struct {
        std::vector<std::string> arguments;
        const char* output;  // nullptr: played as notation
        size_t tones;
    } cases[] = {
        {{"--version"}, "TIRALO 8.01", 0},
        {{"--help", "x"}, nullptr, 2},  // H and E
        {{"--HELP"}, nullptr, 2},
        {{"--version", "x"}, nullptr, 1},  // E ("I" takes "ON ")
    };
    for (const auto& c : cases) {
        TestMachine setup;
        setup.arguments = c.arguments;
        EXPECT_EQ(RunTiralo(setup), 0);
        if (c.output != nullptr) {
            // The transcript begins with a carriage return, so the answer is compared from the
            // second character on.
            EXPECT_EQ(Output().substr(0, 1 + std::string(c.output).size()), std::string("\r") + c.output);
            EXPECT_EQ(Output().size(), 1u + 6 + 27 + 1) << Output();  // the name, the version text, a line end
        }
        EXPECT_EQ(SpeakerTones().size(), c.tones) << ::testing::PrintToString(c.arguments);
    }
}

TEST(Selection, LibraryLinesOutsideTheLibraryAreEmpty)
{
    EXPECT_TRUE(LibraryLine(0).Empty());
    EXPECT_TRUE(LibraryLine(641).Empty());
    EXPECT_FALSE(LibraryLine(1).Empty());
}

TEST(Selection, PlusPlaysLineOneOnly)
{
    TestMachine setup;
    setup.arguments = {"+"};
    setup.textMode = false;
    EXPECT_EQ(RunTiralo(setup), 0);
    CountedText title;
    ASSERT_TRUE(LineTitle(LibraryLine(1), title));
    // Three characters come before the quoted title, so the compared prefix is those three, the
    // title and its two quotes. CurrentLine then stands one past the line that was played.
    EXPECT_EQ(Machine().transcript.substr(0, 3 + title.length + 2), "\r\r\n\"" + ToString(title) + "\"");
    EXPECT_EQ(PlaySettings().CurrentLine, 2);
}

TEST(Selection, MinusPlaysTheTitleLineOfARandomSong)
{
    const auto titles = Titles();
    std::set<std::string> shown;
    // Two hundred runs, with start going from 0 to 1990 in steps of 10, so the start time moves
    // from noon in 370 ms steps up to 73630 ms past it. That time is the only input changed
    // between runs.
    for (int32_t start = 0; start < 200 * 10; start += 10) {
        TestMachine setup;
        setup.arguments = {"-"};
        setup.textMode = false;
        setup.startTimeOfDayMs = 12 * 3600 * 1000 + start * 37;
        EXPECT_EQ(RunTiralo(setup), 0);
        // One line played: the line after it is current, and only one title shown.
        const int16_t line = static_cast<int16_t>(PlaySettings().CurrentLine - 1);
        CountedText title;
        ASSERT_TRUE(LineTitle(LibraryLine(static_cast<uint16_t>(line)), title));
        // The title sits at offset 3, after the same three leading characters as in the line-one
        // test. The transcript holds exactly two quote marks, so only one title line was played.
        EXPECT_EQ(Machine().transcript.find("\"" + ToString(title) + "\""), 3u);
        EXPECT_EQ(std::count(Machine().transcript.begin(), Machine().transcript.end(), '"'), 2);
        shown.insert(ToString(title));
    }
    EXPECT_GT(shown.size(), titles.size() / 2);  // the draw does move around the library
}

TEST(Selection, EveryTitleIsFoundByItsFirstFiveCharactersInAnyCase)
{
    for (const auto& [line, title] : Titles()) {
        std::string lower = title.substr(0, 5);
        // tolower is given the byte as unsigned char, since passing a negative char value is
        // undefined behaviour.
        for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        // line is copied into its own capture because a lambda cannot capture a structured binding
        // before C++20. The appended xyz shows that characters past the fifth are ignored.
        RunOnMachine({}, [&, line = line] {
            CountedText text = MakeText(lower + "xyz ");
            uint16_t titleLine = 0, randomLine = 0;
            // On a match, SelectStart sets titleLine, leaves randomLine at 0, makes that line
            // current and replaces the command text with the library line itself.
            SelectStart(true, text, titleLine, randomLine);
            EXPECT_EQ(titleLine, line) << title;
            EXPECT_EQ(randomLine, 0);
            EXPECT_EQ(PlaySettings().CurrentLine, line);
            EXPECT_TRUE(text == LibraryLine(line));
        });
    }
}

TEST(Selection, TheTitleSearchFoldsCaseAndAccentsAndComparesFiveCharacters)
{
    // Converts the UTF-8 text to CP437 before the search and converts the found title back to
    // UTF-8. It returns an empty string when titleLine stays 0, and each call runs on a fresh
    // machine.
    const auto find = [](std::string text) {
        uint16_t titleLine = 0, randomLine = 0;
        RunOnMachine({}, [&] {
            CountedText command = MakeText(Utf8ToCp437(text));
            SelectStart(true, command, titleLine, randomLine);
        });
        CountedText title;
        return titleLine != 0 && LineTitle(LibraryLine(titleLine), title) ? Cp437ToUtf8(ToString(title)) : "";
    };
    EXPECT_EQ(find("good "), "Good King Wenceslas");  // four letters and the blank
    EXPECT_EQ(find("goodbye "), "Goodbye, Summer");
    EXPECT_EQ(find("goodb and more "), "Goodbye, Summer");  // only five characters count
    EXPECT_EQ(find("hot "), "Hot Cross Buns");
    EXPECT_EQ(find("frere "), "Frère Jacques");
    EXPECT_EQ(find("FRèRE "), "Frère Jacques");
    EXPECT_EQ(find("FRÉRE "), "");                    // é and É stay É when folded: not the E of è
    EXPECT_EQ(find("små b "), "Små båtar i hamnen");  // a blank among the five
    EXPECT_EQ(find("SMÅ BÅTAR "), "Små båtar i hamnen");
    EXPECT_EQ(find("yesterday "), "Yesterday, the Lanterns Were Lit");
    EXPECT_EQ(find("goo "), "");
    EXPECT_EQ(find("light "), "");                   // left for the embedded song of that name
    EXPECT_EQ(find("GOOD"), "Good King Wenceslas");  // two titles begin so: the lower line wins
}
