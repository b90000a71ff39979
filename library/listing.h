// The library listing ("L") and the usage text ("?" or no parameter).
#pragma once
#include <cstdint>

#include "text/counted_text.h"

// The titles of the library in two columns, page by page with a prompt that
// waits for Enter.
void ListLibrary();
// The nineteen lines of the usage text.
void ShowUsage();
