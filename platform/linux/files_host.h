// Paths from the system's code page 437 texts to the host's UTF-8 names.
#pragma once
#include <string>

#include "text/counted_text.h"

// The UTF-8 file name; empty when the text cannot name a file (empty, or holding a zero byte).
[[nodiscard]] std::string HostPath(const CountedText& path);
