// The end of the run, as the console and the signal handling see it.
#pragma once

// Installs the paths that give the terminal back when the run ends other than
// through EndProgram (exit() from a library, std::terminate after a failed allocation).
void EndPathsStart();
// EndProgram has begun: signals are no longer acted on.
[[nodiscard]] bool ProgramEnding();
