// The console's side door for the signal handling.
#pragma once

// The run continued in the foreground after a stop, and the terminal's modes
// are taken again: the console finds the cursor where the shell left it and
// draws the clock again.
void ConsoleTakenBack();
