#include "app/program_entry.h"

#include "console/console.h"
#include "library/identity.h"
#include "library/listing.h"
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
    // The two questions a Linux user asks first get their answers; no
    // library title begins with "--", so no selection is lost.
    if (commandText == MakeText("--help ")) {
        ShowUsage();
    } else if (commandText == MakeText("--version ")) {
        WriteLine(Join(ProgramName(), VersionText()));
    } else {
        static_cast<void>(PlayCommand(true, commandText));
    }
    EndProgram(0);
}
