#include "library/midi_clause.h"

#include "platform/platform.h"

namespace {
struct MidiClauseState {
    bool MidiFileOpen = false;
    int MidiClauseFile = -1;
};
MidiClauseState S;

CountedText WithoutTrailingBlanks(CountedText name)
{
    while (name.length > 0 && name.chars[name.length - 1] == ' ') --name.length;
    return name;
}
}  // namespace

void MidiClauseStart() { S = MidiClauseState{}; }

void MidiClause(CountedText& text)
{
    const int p = Find(MakeText("MIDI"), text);
    if (p == 0) {
        S.MidiFileOpen = false;
        return;
    }
    // The keyword and the one character after it (the separating blank) go.
    const CountedText name = WithoutTrailingBlanks(Part(text, p + 5, CountedText::Capacity));
    text = Part(text, 1, p - 1);
    S.MidiClauseFile = name.Empty() ? -1 : FileCreate(name);
    S.MidiFileOpen = S.MidiClauseFile >= 0;
}

void CloseMidiClauseFile()
{
    if (!S.MidiFileOpen) return;
    FileClose(S.MidiClauseFile);
    S.MidiFileOpen = false;
    S.MidiClauseFile = -1;
}
