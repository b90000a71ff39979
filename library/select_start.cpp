/*
 * Turns the command text into the first thing to play. After the MIDI clause is cut off, an empty
 * text becomes "? ", "L" lists the library, "-" draws a random song, "+" takes the current line
 * again, and anything else is matched against the library's titles. The special forms are compared
 * with their trailing blank. A library line chosen by the random draw or by a title sets
 * PlaySettings().CurrentLine, so playing can go on from there.
 */
#include "library/select_start.h"

#include "library/listing.h"
#include "library/midi_clause.h"
#include "library/play_settings.h"
#include "library/song_library.h"
#include "platform/runtime.h"
#include "text/folding.h"

namespace {
bool HoldsDoubleQuote(const CountedText& line) { return Find(MakeText("\""), line) != 0; }

// The title line of the song at or before a randomly drawn line.
void RandomLineForm(CountedText& text, uint16_t& randomLine)
{
    SeedRandomFromClock();
    randomLine = static_cast<uint16_t>(RandomBelow(LibraryLineCount) + 1);
    while (randomLine > 1 && !HoldsDoubleQuote(LibraryLine(randomLine))) --randomLine;
    text = LibraryLine(randomLine);
    PlaySettings().CurrentLine = static_cast<int16_t>(randomLine);
    randomLine = 0;
}

void TitleSearch(CountedText& text, uint16_t& titleLine)
{
    // Only the first five characters are compared, folded, against the start of each folded title;
    // the first title in library order wins.
    const CountedText titleKey = FoldText(Part(text, 1, TitleKeyLength));
    for (uint16_t i = 1; i <= LibraryLineCount; ++i) {
        CountedText title;
        if (!LineTitle(LibraryLine(i), title)) continue;
        if (Part(FoldText(title), 1, titleKey.length) == titleKey) {
            titleLine = i;
            break;
        }
    }
    if (titleLine != 0) {
        text = LibraryLine(titleLine);
        PlaySettings().CurrentLine = static_cast<int16_t>(titleLine);
    }
}
}  // namespace

bool LineTitle(const CountedText& line, CountedText& title)
{
    // Example: for A"Yesterday"B, q1 is 2, the search in Yesterday"B finds 10, and the title is
    // the 9 characters from position 3.
    const int q1 = Find(MakeText("\""), line);
    if (q1 == 0) return false;
    const int afterQ1 = Find(MakeText("\""), Part(line, q1 + 1, CountedText::Capacity));
    if (afterQ1 == 0) return false;
    title = Part(line, q1 + 1, afterQ1 - 1);
    return true;
}

void SelectStart(bool /*showText: the selection is the same either way*/, CountedText& text, uint16_t& titleLine,
                 uint16_t& randomLine)
{
    MidiClause(text);
    titleLine = 0;
    randomLine = 0;
    if (text.Empty()) text = MakeText("? ");
    if (text == MakeText("L ") || text == MakeText("l ")) {
        ListLibrary();
    } else if (text == MakeText("- ")) {
        RandomLineForm(text, randomLine);
    } else if (text == MakeText("+ ")) {
        text = LibraryLine(static_cast<uint16_t>(PlaySettings().CurrentLine));
    } else {
        TitleSearch(text, titleLine);
    }
    // "? " shows the usage only when no title begins with it; other unmatched text stays as it is,
    // to be played as notation.
    if (titleLine == 0 && text == MakeText("? ")) ShowUsage();
}
