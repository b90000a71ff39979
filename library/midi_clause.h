// The output-file clause: "MIDI" and a file name at the end of the command
// text leave an empty file of that name.
#pragma once
#include "text/counted_text.h"

// Start-up: no file open.
void MidiClauseStart();
// Cuts the clause and everything after it off the text and creates the file.
void MidiClause(CountedText& text);
// Closes the file MidiClause created, if any.
void CloseMidiClauseFile();
