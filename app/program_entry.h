// The program after the system's start: builds the command text, plays it
// once (or answers --help and --version) and ends the program.
#pragma once
#include "text/counted_text.h"

[[noreturn]] void ProgramEntry();

// The parameters joined in order, each followed by one blank, cut at 255.
[[nodiscard]] CountedText BuildCommandText();
