// The program entry, the console operations, Ctrl-C and the exit chain.
#include <gtest/gtest.h>

#include "app/program_entry.h"
#include "console/console.h"
#include "library/identity.h"
#include "library/play_settings.h"
#include "notation/play_command.h"
#include "platform/platform.h"
#include "platform/runtime.h"
#include "platform/screen_model.h"
#include "tests/test_platform.h"

// Each argument is followed by one blank, and the result is cut at 255 characters: the last case
// keeps 200 a's, a blank and 54 b's (200 + 1 + 54 = 255), losing the rest of the b's and the final
// blank.
TEST(ProgramEntry, CommandTextJoinsParametersEachFollowedByABlank)
{
    const struct {
        std::vector<std::string> arguments;
        std::string commandText;
    } cases[] = {
        {{}, ""},
        {{"L"}, "L "},
        {{"G3", "EGEGE"}, "G3 EGEGE "},
        {{"\"two", "words\""}, "\"two words\" "},
        {{std::string(200, 'a'), std::string(200, 'b')}, std::string(200, 'a') + " " + std::string(54, 'b')},
    };
    for (const auto& c : cases) {
        TestMachine setup;
        setup.arguments = c.arguments;
        RunOnMachine(setup, [&] { EXPECT_EQ(ToString(BuildCommandText()), c.commandText); });
    }
}

TEST(ProgramEntry, ClearsTheStartLineAndEndsWithZero)
{
    TestMachine setup;
    // An 80 by 25 screen where the shell has left "earlier" on row 1 and the command line on row
    // 2, with the cursor after it.
    ScreenReset(setup.screen, 80, 25, 0x07);
    ScreenWrite(setup.screen, "earlier\r\n$ tiralo C");
    setup.arguments = {"C"};
    EXPECT_EQ(RunTiralo(setup), 0);
    // Row 1 survives untouched, padded with blanks, while row 2, the command line, is wiped and
    // the cursor goes back to column 1.
    EXPECT_EQ(ScreenRowText(Machine().screen, 1).substr(0, 70), "earlier" + std::string(63, ' '));
    EXPECT_EQ(ScreenRowText(Machine().screen, 2), "");
    EXPECT_EQ(Machine().screen.cursorColumn, 1);
    // Clearing the start line writes nothing but a carriage return.
    EXPECT_EQ(Machine().transcript, "\r");
}

TEST(ProgramEntry, IdentityStringsHaveTheirForms)
{
    RunOnMachine({}, [] {
        BuildTagsStart();
        IdentityStart();
        EXPECT_EQ(ToString(ProgramName()), "TIRALO");
        const std::string stamp = ToString(BuildStamp());
        // The stamp is a blank, six digits and two capital letters, nine characters in all.
        ASSERT_EQ(stamp.size(), 9u);
        EXPECT_EQ(stamp[0], ' ');
        for (int i = 1; i <= 6; ++i) EXPECT_TRUE(isdigit(stamp[i]));
        EXPECT_TRUE(isupper(stamp[7]) && isupper(stamp[8]));
        EXPECT_EQ(BuildTags().length, 13);
        EXPECT_EQ(ToString(VersionText()), " 8.01" + stamp + ToString(BuildTags()));
        // 27 = 5 for " 8.01" + 9 for the stamp + 13 for the build tags.
        EXPECT_EQ(VersionText().length, 27);
    });
}

TEST(ProgramEntry, EveryRunStartsFromAFreshSystem)
{
    // A run that leaves settings, an exit hook and the identity strings behind...
    RunOnMachine({}, [] {
        PlaySettings().OctaveIndex = 7;
        PlaySettings().CurrentLine = 99;
        SetExitHook([] {});
        BuildTagsStart();
        IdentityStart();
    });
    // ...is not seen by the next one.
    RunOnMachine({}, [] {
        EXPECT_EQ(PlaySettings().OctaveIndex, 4);
        EXPECT_EQ(PlaySettings().CurrentLine, 1);
        EXPECT_EQ(ExitHook(), nullptr);
        EXPECT_TRUE(ProgramName().Empty());
        EXPECT_EQ(BuildTags().length, 13);
    });
}

TEST(Console, CtrlCEndsWithCaretCAnd255ThroughTheExitHooks)
{
    // Static, so the capture-less hook lambda can reach it.
    static std::vector<int> ran;
    ran.clear();
    TestMachine setup;
    // The break comes 100 ms into the run, while the first note of "C0D0 " is still playing.
    setup.breakAtMs = 100;
    const int code = RunOnMachine(setup, [] {
        SetExitHook([] { ran.push_back(1); });
        static_cast<void>(PlayCommand(true, MakeText("C0D0 ")));
    });
    EXPECT_EQ(code, 255);
    EXPECT_EQ(Machine().transcript, "^C\r\n");
    // The break is only seen once that note has ended, so just one tone is sounded before the
    // exit.
    EXPECT_EQ(SpeakerTones().size(), 1u);  // noticed after the note under way
    EXPECT_EQ(ran, std::vector<int>{1});
}

// Each hook saves the one it found and puts it back before returning, so EndProgram walks the
// chain from the newest hook to the oldest.
TEST(Console, ExitHooksRunLastInstalledFirstEachPuttingBackTheOneItFound)
{
    static std::vector<char> ran;
    static ExitProc savedByA = nullptr;
    static ExitProc savedByB = nullptr;
    ran.clear();
    RunOnMachine({}, [] {
        savedByA = ExitHook();
        SetExitHook([] {
            SetExitHook(savedByA);
            ran.push_back('A');
        });
        savedByB = ExitHook();
        SetExitHook([] {
            SetExitHook(savedByB);
            ran.push_back('B');
        });
        EndProgram(0);
    });
    EXPECT_EQ(ran, (std::vector<char>{'B', 'A'}));
}

TEST(Console, MouseMovementAndEndOfInputNeverStopPlayback)
{
    TestMachine setup;
    setup.arguments = {"CDE"};
    setup.mousePresent = true;
    // Moves at 100 and 600 ms fall inside the three notes.
    setup.mouseMoves = {{100, 5, 5}, {600, 9, 9}};
    setup.inputEnds = true;
    EXPECT_EQ(RunTiralo(setup), 0);
    EXPECT_EQ(SpeakerTones().size(), 3u);
}

TEST(Console, WaitKeyOrButtonGivesEnterAtOnceWhenInputHasEnded)
{
    TestMachine setup;
    setup.inputEnds = true;
    RunOnMachine(setup, [] { EXPECT_EQ(WaitKeyOrButton(), 13); });
    // The clock never moves, so no time is spent waiting.
    EXPECT_EQ(Machine().nowMs, 0u);
}

TEST(Console, WriteLineOfAnEmptyTextOnlyEndsTheLine)
{
    RunOnMachine({}, [] {
        WriteText(MakeText("ab"));
        WriteLine({});
    });
    EXPECT_EQ(Machine().transcript, "ab\r\n");
    // The line end moves the cursor from row 1 to row 2.
    EXPECT_EQ(Machine().screen.cursorRow, 2);
}

TEST(ScreenModel, PlacesAndRectanglesAreCheckedAgainstTheScreen)
{
    ScreenModel screen;
    ScreenReset(screen, 40, 25, DefaultAttribute);
    const struct {
        TextWindow rect;
        bool valid, whole;
    } cases[] = {
        {{1, 1, 40, 25}, true, true},   {{35, 1, 40, 1}, true, false},
        {{1, 1, 41, 25}, false, false},  // one column past the right edge
        {{1, 1, 40, 26}, false, false}, {{0, 1, 40, 25}, false, false},
        {{5, 3, 4, 3}, false, false},  // corners out of order
        {{5, 3, 5, 2}, false, false},
    };
    for (const auto& c : cases) {
        // A rectangle is valid only when it lies fully on the 40 by 25 screen with its corners in
        // order; it is whole only when it covers the entire screen.
        EXPECT_EQ(ScreenRectValid(screen, c.rect), c.valid) << int{c.rect.left} << ',' << int{c.rect.top};
        EXPECT_EQ(ScreenRectWhole(screen, c.rect), c.whole);
    }
    // Arguments go row first, then column, and both count from 1.
    EXPECT_TRUE(ScreenCellValid(screen, 25, 40));
    EXPECT_FALSE(ScreenCellValid(screen, 25, 41));
    EXPECT_FALSE(ScreenCellValid(screen, 0, 1));
}
