/*
 * Writes text, unless the screen is blanked, and reads keys through a polling loop. Each empty
 * input test feeds the idle monitor, and a key that wakes a blanked screen is swallowed.
 */
#include "console/console.h"

#include "console/idle_monitor.h"
#include "platform/platform.h"

void WriteText(const CountedText& text)
{
    if (ScreenBlanked()) return;
    ConsoleWrite(text);
}

void WriteLine(const CountedText& text)
{
    WriteText(text);
    WriteText(MakeText("\r\n"));
}

bool KeyOrButtonPressed()
{
    if (!KeyWaiting()) {
        IdlePoll();
        return false;
    }
    if (ScreenBlanked()) {
        // The key that wakes the screen is used up.
        IdleRestore();
        ActivitySnapshot();
        TakeKeyOrButton();
        return false;
    }
    return true;
}

uint8_t WaitKeyOrButton()
{
    IdleReset();
    while (!KeyOrButtonPressed()) {
        // 13, a carriage return, lets a caller waiting for Enter go on once no more input can
        // come.
        if (InputEnded()) return 13;
        AwaitInput(IdlePollIntervalMs);
    }
    return ReadKeyChar();
}
