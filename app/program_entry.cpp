#include "app/program_entry.h"

#include "library/identity.h"
#include "notation/play_command.h"
#include "platform/platform.h"

CountedText BuildCommandText()
{
    CountedText commandText;
    for (int i = 1; i <= ArgumentCount(); ++i) commandText = Join(Join(commandText, ArgumentText(i)), " ");
    return commandText;
}

void ProgramEntry()
{
    const CountedText commandText = BuildCommandText();
    // The line the cursor stands on is cleared straight on the console: the
    // screen cannot be blanked yet.
    ConsoleWrite(MakeText("\r"));
    ClearToLineEnd();
    IdentityStart();
    static_cast<void>(PlayCommand(true, commandText));
    EndProgram(0);
}
