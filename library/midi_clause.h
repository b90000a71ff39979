// The output-file clause: "MIDI" and a file name at the end of the command
// text; the file receives a standard MIDI file of the play.
#pragma once
#include "text/counted_text.h"

// Cuts the clause and everything after it off the text, creates the file and
// hands it to the MIDI file writer (a name that cannot be created is passed
// over in silence).
void MidiClause(CountedText& text);
