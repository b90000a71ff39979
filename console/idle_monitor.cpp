/*
 * Keeps an HH:MM clock in the top right corner and blanks the screen after a spell without
 * activity, driven only by polls from the console's input tests. One module-wide state holds the
 * last activity time and mouse cell, plus all that IdleBlank saves: window, attribute, cursor,
 * pointer visibility, a screen image and the previous exit hook. IdlePoll blanks once the time-out
 * passes and undoes it when the pointer moves. IdleBlank installs IdleRestore as the exit hook,
 * and IdleRestore puts the earlier hook back.
 */
#include "console/idle_monitor.h"

#include "platform/platform.h"
#include "platform/runtime.h"
#include "text/small_texts.h"

#ifndef TIRALO_IDLE_TIMEOUT_MS
#define TIRALO_IDLE_TIMEOUT_MS 90000
#endif
// 90000 ms, ninety seconds, unless the build defines TIRALO_IDLE_TIMEOUT_MS.
const int32_t IdleTimeoutMs = TIRALO_IDLE_TIMEOUT_MS;

namespace {
struct IdleMonitorState {
    bool MousePointerWasShown = false;
    bool ScreenBlanked = false;
    uint8_t* SavedScreen = nullptr;
    TextWindow SavedWindow{};
    uint8_t SavedTextAttribute = 0;
    CursorState SavedCursor{};  // SavedCursorPosition and SavedCursorShape
    int32_t LastActivityMs = 0;
    int32_t PollTimeMs = 0;
    int LastMouseColumn = 0;
    int LastMouseRow = 0;
    ExitProc SavedExitHook = nullptr;
};
IdleMonitorState S;

constexpr uint8_t BlankAttribute = 15;  // bright white on black
constexpr int ClockWidth = 5;           // HH:MM

TextWindow WholeScreen() { return {1, 1, static_cast<uint8_t>(ScreenColumns()), static_cast<uint8_t>(ScreenRows())}; }

CountedText TwoDigits(int32_t n) { return LeftPad(NumberToText(n), '0', 2); }
}  // namespace

bool ScreenBlanked() { return S.ScreenBlanked; }

void IdleInit()
{
    S.ScreenBlanked = false;
    S.MousePointerWasShown = false;
    ActivitySnapshot();
}

void ActivitySnapshot()
{
    S.LastActivityMs = MillisecondsOfDay();
    if (MousePresent()) {
        S.LastMouseColumn = MousePointerColumn();
        S.LastMouseRow = MousePointerRow();
    }
}

void IdleBlank()
{
    // A second blank would overwrite the state the first one saved.
    if (S.ScreenBlanked || !TextModeActive()) return;
    S.SavedWindow = QueryTextWindow();
    S.SavedTextAttribute = TextAttribute();
    S.SavedCursor = QueryCursor();
    HideTextCursor();
    S.MousePointerWasShown = false;
    if (MousePresent()) {
        S.MousePointerWasShown = MousePointerShown();
        HideMousePointer();  // before the screen is read: the image holds no pointer
    }
    S.SavedScreen = SaveScreenRect(WholeScreen());
    // When no image could be saved the screen is left uncleared, yet it still counts as blanked,
    // so output stays dropped.
    if (S.SavedScreen != nullptr) {
        SetTextWindow(WholeScreen());
        SetTextAttribute(BlankAttribute);
        ClearTextWindow();
    }
    S.ScreenBlanked = true;
    S.SavedExitHook = ExitHook();
    SetExitHook(IdleRestore);
}

void IdleRestore()
{
    // Unless blanked this does nothing, so repeated calls from the console, the poll and the exit
    // hook are harmless.
    if (!S.ScreenBlanked || !TextModeActive()) return;
    SetExitHook(S.SavedExitHook);
    if (S.SavedScreen != nullptr) {
        RestoreScreenRect(WholeScreen(), S.SavedScreen);
        // Cleared so that a later restore cannot paint an old image.
        S.SavedScreen = nullptr;
    }
    SetTextAttribute(S.SavedTextAttribute);
    SetTextWindow(S.SavedWindow);
    PlaceCursor(S.SavedCursor);
    if (MousePresent() && S.MousePointerWasShown) ShowMousePointer();
    S.ScreenBlanked = false;
}

void IdleReset()
{
    IdleRestore();
    ActivitySnapshot();
}

void IdleClockShow(int32_t ms)
{
    if (S.ScreenBlanked) return;
    const int32_t seconds = ms / 1000;
    // For example, ms 45296000 gives 45296 seconds: 12 hours, 34 minutes, shown as "12:34".
    const CountedText clock = Join(Join(TwoDigits(seconds / 3600), ":"), TwoDigits(seconds % 3600 / 60));
    // With 80 columns this gives 76, so the five characters fill columns 76 to 80.
    const int column = ScreenColumns() - (ClockWidth - 1);
    // The cell's existing attribute is reused, so the clock takes on the colours already there.
    PutScreenText(1, column, clock, ReadScreenAttr(1, column));
}

void IdlePoll()
{
    S.PollTimeMs = MillisecondsOfDay();
    // Across midnight the difference is negative: the screen stays awake until
    // the next activity renews the count.
    if (S.PollTimeMs - S.LastActivityMs > IdleTimeoutMs) {
        // Restarting the count makes the next blank wait a full time-out after this one.
        S.LastActivityMs = S.PollTimeMs;
        IdleBlank();
    }
    IdleClockShow(S.PollTimeMs);
    // A pointer that has moved since the last snapshot counts as activity.
    if (MousePresent() && (MousePointerColumn() != S.LastMouseColumn || MousePointerRow() != S.LastMouseRow)) {
        IdleRestore();
        ActivitySnapshot();
    }
}
