// The command line as DOS hands it over: one command tail of at most 255
// characters, split into parameters at every character of code 32 and below.
#pragma once
#include <string_view>
#include <vector>

#include "text/counted_text.h"

// The program's arguments (without its name) as the host gives them, in
// UTF-8, joined with blanks into the command tail in code page 437, and that
// tail's parameters in order.
[[nodiscard]] std::vector<CountedText> SplitCommandLine(const std::vector<std::string_view>& arguments);
