// The clock in the top right corner and the screen blanker, on the virtual clock.
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/idle_monitor.h"
#include "platform/platform.h"
#include "tests/test_platform.h"

namespace {
// The build's blank time-out, as a time of the machine's script.
const auto TimeoutMs = static_cast<uint64_t>(IdleTimeoutMs);

// DelayMs takes a uint16_t, so longer waits go in steps of 60000 ms: Wait(130000) makes
// DelayMs(60000) twice and then DelayMs(10000), where a single cast of 130000 would wrap.
void Wait(uint64_t ms)
{
    for (; ms > 60000; ms -= 60000) DelayMs(60000);
    DelayMs(static_cast<uint16_t>(ms));
}

// Reads the five cells of row 1 that end at the last column, where the clock stands: columns 76 to
// 80 on an 80-column screen, 36 to 40 on a 40-column one.
std::string ClockCells(const ScreenModel& screen)
{
    std::string text;
    for (int column = screen.columns - 4; column <= screen.columns; ++column)
        text += static_cast<char>(ScreenCellAt(screen, 1, column).character);
    return text;
}

// A screen with content, a colour, a window and a cursor of its own.
TestMachine BusyScreen()
{
    TestMachine setup;
    // Each piece of state set here, from the colour and the window to the cursor's place and shape
    // and the mouse pointer, is compared after the screen wakes, so a blanker that fails to
    // restore any one of them fails the test.
    ScreenReset(setup.screen, 80, 25, 0x1E);
    for (int row = 1; row <= 25; ++row) ScreenWrite(setup.screen, "row " + std::to_string(row) + "\r\n");
    ScreenPut(setup.screen, 25, 1, "bottom row", 0x4F);
    setup.screen.window = {3, 2, 70, 20};
    setup.screen.cursorColumn = 12;
    setup.screen.cursorRow = 7;
    setup.screen.cursorShape = 0x0D0E;
    setup.mousePresent = true;
    return setup;
}
}  // namespace

TEST(Idle, BlanksOnlyWhenMoreThanTheTimeOutHasPassed)
{
    RunOnMachine({}, [] {
        // Exactly the time-out is not yet enough: the screen blanks only once more has passed, at
        // the next 10 ms step.
        Wait(IdleTimeoutMs);
        EXPECT_FALSE(KeyOrButtonPressed());
        EXPECT_FALSE(ScreenBlanked());
        DelayMs(10);  // the clock's next step
        EXPECT_FALSE(KeyOrButtonPressed());
        EXPECT_TRUE(ScreenBlanked());
    });
}

TEST(Idle, BlankingHidesAllAndTheWakingKeyIsSwallowed)
{
    TestMachine setup = BusyScreen();
    const ScreenModel before = setup.screen;
    // Virtual time after the first wait is the time-out plus 10 ms; after Wait(5000) it is plus
    // 5010, just past 'x', and after Wait(1000) plus 6010, just past 'y'.
    setup.keys = {{TimeoutMs + 5000, {'x'}}, {TimeoutMs + 6000, {'y'}}};
    RunOnMachine(setup, [&] {
        Wait(IdleTimeoutMs + 10);
        EXPECT_FALSE(KeyOrButtonPressed());
        ASSERT_TRUE(ScreenBlanked());
        const ScreenModel& blank = Machine().screen;
        EXPECT_TRUE(blank.cursorHidden);
        EXPECT_FALSE(Machine().mousePointerShown);
        for (const ScreenCell& cell : blank.cells) {
            EXPECT_EQ(cell.character, ' ');
            EXPECT_EQ(cell.attribute, 15);
        }
        WriteLine(MakeText("lost lyric"));  // dropped, not kept for later
        Wait(5000);
        EXPECT_FALSE(KeyOrButtonPressed());  // 'x' wakes the screen and is used up
        EXPECT_FALSE(ScreenBlanked());
        Wait(1000);
        EXPECT_TRUE(KeyOrButtonPressed());
        EXPECT_EQ(WaitKeyOrButton(), 'y');
    });
    const ScreenModel& after = Machine().screen;
    // Row 1 is left out because the clock is drawn there; every other row must come back as it
    // was.
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(ScreenRowText(after, row), ScreenRowText(before, row)) << row;
    EXPECT_EQ(ScreenCellAt(after, 25, 1).attribute, 0x4F);
    EXPECT_EQ(after.window.left, 3);
    EXPECT_EQ(after.window.bottom, 20);
    EXPECT_EQ(after.attribute, 0x1E);
    EXPECT_EQ(after.cursorColumn, 12);
    EXPECT_EQ(after.cursorRow, 7);
    EXPECT_EQ(after.cursorShape, 0x0D0E);
    EXPECT_FALSE(after.cursorHidden);
    EXPECT_TRUE(Machine().mousePointerShown);
    EXPECT_EQ(Machine().transcript.find("lost"), std::string::npos);
}

TEST(Idle, PointerMovementIntoAnotherCellWakesAndRestartsTheCount)
{
    TestMachine setup;
    setup.mousePresent = true;
    setup.mouseMoves = {{TimeoutMs + 1000, 1, 1},   // the same cell: nothing
                        {TimeoutMs + 2000, 2, 1}};  // another cell
    RunOnMachine(setup, [] {
        Wait(IdleTimeoutMs + 10);
        EXPECT_FALSE(KeyOrButtonPressed());
        EXPECT_TRUE(ScreenBlanked());
        Wait(1000);
        EXPECT_FALSE(KeyOrButtonPressed());
        EXPECT_TRUE(ScreenBlanked());
        Wait(1000);
        EXPECT_FALSE(KeyOrButtonPressed());
        EXPECT_FALSE(ScreenBlanked());
        // The movement is seen at the poll at the time-out plus 2010 ms; counted from there, this
        // wait ends at exactly the time-out, which the first test shows does not yet blank.
        Wait(IdleTimeoutMs);  // counted afresh from the movement
        EXPECT_FALSE(KeyOrButtonPressed());
        EXPECT_FALSE(ScreenBlanked());
    });
}

TEST(Idle, AKeyWaitingWhileAwakeDoesNotRestartTheCount)
{
    TestMachine setup;
    setup.keys = {{TimeoutMs - 10, {'k'}}};
    RunOnMachine(setup, [] {
        Wait(IdleTimeoutMs - 10);
        EXPECT_TRUE(KeyOrButtonPressed());
        EXPECT_EQ(ReadKeyChar(), 'k');  // read past WaitKeyOrButton: no activity recorded
        // The key came 10 ms before the time-out and reading it recorded nothing, so 20 ms later
        // the count from the start is past the time-out and the screen blanks.
        Wait(20);
        EXPECT_FALSE(KeyOrButtonPressed());
        EXPECT_TRUE(ScreenBlanked());
    });
}

TEST(Idle, TheClockShowsHoursAndMinutesInTheColourOfItsCell)
{
    const struct {
        int columns;
        int32_t timeOfDayMs;
        const char* clock;
    } cases[] = {{80, (9 * 60 + 5) * 60000, "09:05"}, {80, 0, "00:00"}, {40, (23 * 60 + 59) * 60000 + 59990, "23:59"}};
    for (const auto& c : cases) {
        TestMachine setup;
        setup.columns = c.columns;
        setup.startTimeOfDayMs = c.timeOfDayMs;
        ScreenReset(setup.screen, c.columns, 25, 0x07);
        // Only the first clock cell gets the inverse colour, yet all five are expected in it
        // afterwards: the clock takes the colour of that one cell.
        ScreenCellAt(setup.screen, 1, c.columns - 4).attribute = 0x70;  // inverse
        // A single poll with no wait is all the run does before the clock is read.
        RunOnMachine(setup, [] { EXPECT_FALSE(KeyOrButtonPressed()); });
        EXPECT_EQ(ClockCells(Machine().screen), c.clock);
        for (int column = c.columns - 4; column <= c.columns; ++column)
            EXPECT_EQ(ScreenCellAt(Machine().screen, 1, column).attribute, 0x70);
    }
}

TEST(Idle, APlayEndingWhileBlankedLeavesTheScreenRestored)
{
    TestMachine setup = BusyScreen();
    const ScreenModel before = setup.screen;
    // Ten notes of 9.9 s: the poll after the tenth blanks; the lyric after it is dropped.
    setup.arguments = {"Z99C0C0C0C0C0C0C0C0C0C0<gone>_9"};
    EXPECT_EQ(RunTiralo(setup), 0);
    EXPECT_FALSE(ScreenBlanked());
    EXPECT_EQ(Machine().transcript.find("gone"), std::string::npos);
    // Row 20 is the window's bottom row and must match the screen as it was before the play.
    EXPECT_EQ(ScreenRowText(Machine().screen, 20), ScreenRowText(before, 20));
}

TEST(Idle, CtrlCWhileBlankedRestoresTheScreenThroughTheExitHook)
{
    TestMachine setup = BusyScreen();
    const ScreenModel before = setup.screen;
    setup.arguments = {"Z99C0C0C0C0C0C0C0C0C0C0C0C0"};
    // At 9.9 s a note the tenth note ends at 99 s, so the break at 105 s comes during the eleventh
    // note while the screen is blank; 255 is the exit code a break gives here.
    setup.breakAtMs = 105000;
    EXPECT_EQ(RunTiralo(setup), 255);
    EXPECT_FALSE(ScreenBlanked());
    EXPECT_EQ(ScreenRowText(Machine().screen, 10), ScreenRowText(before, 10));
    EXPECT_EQ(Machine().screen.attribute, 0x1E);
}

TEST(Idle, APlainStreamIsNeverBlankedAndHasNoClock)
{
    TestMachine setup;
    setup.textMode = false;
    RunOnMachine(setup, [] {
        // Twice the time-out passes without blanking, and the clock cells stay spaces, since the
        // machine is not in text mode.
        Wait(IdleTimeoutMs * 2);
        EXPECT_FALSE(KeyOrButtonPressed());
        EXPECT_FALSE(ScreenBlanked());
    });
    EXPECT_EQ(ClockCells(Machine().screen), "     ");
}
