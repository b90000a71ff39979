// The end of the run, as the console and the signal handling see it.
#pragma once
#include <string>

// Installs the paths that give the terminal back when the run ends other than
// through EndProgram (exit() from a library, std::terminate after a failed allocation).
void EndPathsStart();
// EndProgram has begun: signals are no longer acted on.
[[nodiscard]] bool ProgramEnding();
// Something the user asked for failed (an output that could not be written):
// EndProgram tells "tiralo: text" on standard error once the terminal is
// given back (nothing for an empty text, already told) and ends with
// exitCode instead of 0. The first failure counts.
void NoteRunFailure(const std::string& text, int exitCode);
// The exit status of a run whose output (a WAV file, standard output) could not be written.
constexpr int OutputFailedExitCode = 1;
