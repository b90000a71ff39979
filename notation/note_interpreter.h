// The notation interpreter: resolves a text through the selection and plays
// it line by line, symbol by symbol, in real time.
#pragma once
#include <cstdint>

#include "text/counted_text.h"

enum class Voice { Speaker, Synthesizer };

// Returns the code of the key that stopped playback, 0 when none did.
[[nodiscard]] uint8_t NoteInterpreter(bool showText, const CountedText& text, Voice voice);
