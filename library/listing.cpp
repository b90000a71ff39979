/*
 * Writes two screens of text: the library's titles in two columns, pausing for Enter whenever a
 * page fills, and the usage text under its banner. Titles come from LineTitle over every library
 * line, so a line without two double quotes adds nothing. The usage lines are converted from UTF-8
 * to code page 437 before they are written.
 */
#include "library/listing.h"

#include <array>
#include <string_view>

#include "console/console.h"
#include "library/identity.h"
#include "library/select_start.h"
#include "library/song_library.h"
#include "platform/platform.h"
#include "text/cp437.h"
#include "text/small_texts.h"

namespace {
constexpr uint8_t EnterKey = 13;

// The usage text as UTF-8; lines 9, 11 and 14 begin with four blanks.
constexpr std::array<std::string_view, 18> UsageLines = {
    "Användes med fördel i batfiler vid kopiering/kompilering",
    "där musikanropet sker före pause. Tiraloen avbryts vid",
    "tangentnedslag eller radslut/notslut beroende på anrop.",
    "Anropa genom att ange stycke ur biblioteket ex \"Tiralo Yesterday\"",
    "eller direkt musik genom ex \"Tiralo G3EGEGE\" för egna melodier.",
    "Notskrift:",
    "\"X\" följt av någon bokstav i strängen \"DEFGHIJK\"",
    "    väljer oktav",
    "\"Z\" följt av två siffror sätter längden på helnot,",
    "    exempelvis 10 ger en helnot på en sekund.",
    "\"#\" före noten höjer tonen ett halvt steg.",
    "\"0..9\" 0 helnot, 1 halvnot, 2 fjärdeles, 3 åttondels not osv..",
    "    endast ändringarna av tonlängden behöver anges.",
    "\"_\" pause.",
    "\".\" punkt före noten höjer notvärdet ett halvt steg.",
    "Parametrar:",
    "\"-\" som parameter ger slumpmässig melodis första rad.",
    "\"L\" visar de melodier som finns i biblioteket.",
};

const CountedText Banner = MakeText("# ugglebergsoft # ");

// Blocks until Enter; any other key or button is read and ignored.
void PagePrompt()
{
    WriteText(MakeText("tryck <cr> "));
    while (WaitKeyOrButton() != EnterKey) {
    }
    // Back to the start of the prompt's line: the next row overwrites it.
    WriteText(MakeText("\r"));
}
}  // namespace

void ListLibrary()
{
    WriteLine(Join(Join(Join(MakeText("TIRALO "), BuildStamp()), " "), BuildTags()));
    WriteLine(Banner);
    WriteLine(MakeText("MusikBibliotek..:"));

    const int halfWidth = ScreenColumns() / 2;
    const auto PageRows = static_cast<uint16_t>(ScreenRows() - 1);
    // The three heading lines already written count toward the first page.
    uint16_t ListedRows = 3;
    CountedText listingLine;
    for (uint16_t i = 1; i <= LibraryLineCount; ++i) {
        CountedText title;
        if (!LineTitle(LibraryLine(i), title)) continue;
        // A title too long for its cell (on a narrow screen) is cut to the cell.
        title = Cut(title, halfWidth - 1);
        // Each cell is the title padded to half the screen width less one column.
        listingLine =
            Join(Join(listingLine, title), RepeatChar(' ', static_cast<int16_t>(halfWidth - title.length - 1)));
        // A row is written once it holds two cells: with 80 columns a cell is 39 characters, which
        // is not past 40, while two cells make 78.
        if (listingLine.length > halfWidth) {
            ++ListedRows;
            WriteLine(listingLine);
            listingLine = {};
            // PageRows leaves the screen's last row for the prompt; after the prompt the count
            // starts again from 0.
            if (ListedRows >= PageRows) {
                ListedRows = 0;
                PagePrompt();
            }
        }
    }
    // A last row holding a single title is written here.
    if (!listingLine.Empty()) WriteLine(listingLine);
}

void ShowUsage()
{
    WriteLine(Join(Join(Banner, ProgramName()), VersionText()));
    for (const std::string_view line : UsageLines) WriteLine(MakeText(Utf8ToCp437(line)));
}
