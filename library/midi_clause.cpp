#include "library/midi_clause.h"

#include "library/midi_file_writer.h"
#include "platform/platform.h"

namespace {
CountedText WithoutTrailingBlanks(CountedText name)
{
    while (name.length > 0 && name.chars[name.length - 1] == ' ') --name.length;
    return name;
}
}  // namespace

void MidiClause(CountedText& text)
{
    const int p = Find(MakeText("MIDI"), text);
    if (p == 0) return;
    // The keyword and the one character after it (the separating blank) go.
    const CountedText name = WithoutTrailingBlanks(Part(text, p + 5, CountedText::Capacity));
    text = Part(text, 1, p - 1);
    const int file = name.Empty() ? -1 : FileCreate(name);
    if (file >= 0) MidiFileBegin(file);
}
