// The library listing and the usage text.
#include <gtest/gtest.h>

#include <sstream>

#include "library/identity.h"
#include "library/select_start.h"
#include "library/song_library.h"
#include "tests/test_platform.h"
#include "text/cp437.h"

namespace {
// Titles in library order, one for each line on which LineTitle finds a title; the listing tests
// rely on there being 49, laid out two to a row.
std::vector<std::string> Titles()
{
    std::vector<std::string> titles;
    for (uint16_t n = 1; n <= LibraryLineCount; ++n) {
        CountedText title;
        if (LineTitle(LibraryLine(n), title)) titles.push_back(ToString(title));
    }
    return titles;
}

// Splits at each newline and drops it; a last piece without a newline still counts, and a text
// ending in a newline gives no empty last line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct Listing {
    std::vector<std::string> rows;    // written lines, prompts removed
    std::vector<size_t> promptAfter;  // number of title rows written before each prompt
};

// Runs the listing with argument L on a screen of the given size and answers each pause with the
// scripted keys.
Listing RunListing(int columns, int rows, std::vector<ScriptedKey> keys)
{
    TestMachine setup;
    setup.arguments = {"L"};
    setup.columns = columns;
    setup.rows = rows;
    setup.keys = std::move(keys);
    EXPECT_EQ(RunTiralo(setup), 0);
    Listing listing;
    std::string text = Output().substr(1);  // the start line's CR
    size_t at = 0;
    // Each prompt is 12 characters ending in a CR. The lines written before it, less the 3 header
    // lines, give its promptAfter entry: 3 + 21 lines before the prompt on a 25-row screen give
    // 21. Erasing the prompt leaves rows holding header and titles only.
    while ((at = text.find("tryck <cr> \r")) != std::string::npos) {
        listing.promptAfter.push_back(Lines(text.substr(0, at)).size() - 3);
        text.erase(at, 12);
    }
    listing.rows = Lines(text);
    return listing;
}

// One Enter, code 13, per second of virtual time: at 1000, 2000, ... ms.
std::vector<ScriptedKey> Enters(int count)
{
    std::vector<ScriptedKey> keys;
    for (int i = 0; i < count; ++i) keys.push_back({uint64_t(1000 * (i + 1)), {13}});
    return keys;
}
}  // namespace

// 49 titles in two 39-wide cells give 24 full rows of 78 characters and a last row with one padded
// cell. The 25-row screen pauses once, after 21 title rows.
TEST(Listing, TwoColumnsOfTitlesAfterThreeHeaderLines)
{
    const auto titles = Titles();
    ASSERT_EQ(titles.size(), 49u);
    const Listing listing = RunListing(80, 25, Enters(1));
    ASSERT_EQ(listing.rows.size(), 3u + 25u);
    EXPECT_EQ(listing.rows[0].substr(0, 7), "TIRALO ");
    EXPECT_EQ(listing.rows[0].size(), 7u + 9u + 1u + 13u);
    EXPECT_EQ(listing.rows[1], "# ugglebergsoft # ");
    EXPECT_EQ(listing.rows[2], "MusikBibliotek..:");
    for (size_t i = 0; i < 24; ++i) {
        const std::string& row = listing.rows[3 + i];
        ASSERT_EQ(row.size(), 78u) << i;
        EXPECT_EQ(row.substr(0, titles[2 * i].size()), titles[2 * i]);
        EXPECT_EQ(row.substr(39, titles[2 * i + 1].size()), titles[2 * i + 1]);
    }
    EXPECT_EQ(listing.rows.back(), titles.back() + std::string(39 - titles.back().size(), ' '));
    EXPECT_EQ(listing.promptAfter, std::vector<size_t>{21});
}

// On 50 rows all 28 lines fit, so no prompt is written. On 10 rows the first page holds 6 title
// rows after the header and each later page 9, giving prompts after 6, 15 and 24.
TEST(Listing, PagesFollowTheScreenHeight)
{
    EXPECT_EQ(RunListing(80, 50, {}).promptAfter, std::vector<size_t>{});  // 46 rows fit
    EXPECT_EQ(RunListing(80, 10, Enters(3)).promptAfter, (std::vector<size_t>{6, 15, 24}));
}

// Neither the two-byte key 0 59 nor x ends the pause; only the Enter at 3000 ms does, as the clock
// standing at 3000 ms shows.
TEST(Listing, OnlyEnterGoesOnAtThePrompt)
{
    const Listing listing = RunListing(80, 25, {{1000, {0, 59}}, {2000, {'x'}}, {3000, {13}}});
    EXPECT_EQ(listing.rows.size(), 28u);
    EXPECT_EQ(Machine().nowMs, 3000u);
}

// On 40 columns each cell is 19 characters: shorter titles are padded and longer ones cut, giving
// rows of 38.
TEST(Listing, ANarrowScreenCutsLongTitlesToTheirCell)
{
    const auto titles = Titles();
    const Listing listing = RunListing(40, 25, Enters(1));
    ASSERT_EQ(listing.rows.size(), 28u);
    for (size_t i = 0; i < 24; ++i) {
        ASSERT_EQ(listing.rows[3 + i].size(), 38u);
        EXPECT_EQ(listing.rows[3 + i].substr(0, 19), (titles[2 * i] + std::string(19, ' ')).substr(0, 19));
    }
}

// Without text mode the lower-case l lists all 28 lines straight through, with no prompt.
TEST(Listing, APlainStreamNeverPauses)
{
    TestMachine setup;
    setup.arguments = {"l"};
    setup.textMode = false;
    EXPECT_EQ(RunTiralo(setup), 0);
    EXPECT_EQ(Output().find("tryck"), std::string::npos);
    EXPECT_EQ(Lines(Output()).size(), 28u);
}

// Without arguments the usage text is shown. The build stamp and tags are taken from the program,
// so the first line matches any build.
TEST(Usage, NineteenLinesExactly)
{
    TestMachine setup;
    setup.textMode = false;
    EXPECT_EQ(RunTiralo(setup), 0);
    const std::string expected = "\r# ugglebergsoft # TIRALO 8.01" + ToString(BuildStamp()) + ToString(BuildTags()) +
                                 "\r\n"
                                 "Användes med fördel i batfiler vid kopiering/kompilering\r\n"
                                 "där musikanropet sker före pause. Tiraloen avbryts vid\r\n"
                                 "tangentnedslag eller radslut/notslut beroende på anrop.\r\n"
                                 "Anropa genom att ange stycke ur biblioteket ex \"Tiralo Yesterday\"\r\n"
                                 "eller direkt musik genom ex \"Tiralo G3EGEGE\" för egna melodier.\r\n"
                                 "Notskrift:\r\n"
                                 "\"X\" följt av någon bokstav i strängen \"DEFGHIJK\"\r\n"
                                 "    väljer oktav\r\n"
                                 "\"Z\" följt av två siffror sätter längden på helnot,\r\n"
                                 "    exempelvis 10 ger en helnot på en sekund.\r\n"
                                 "\"#\" före noten höjer tonen ett halvt steg.\r\n"
                                 "\"0..9\" 0 helnot, 1 halvnot, 2 fjärdeles, 3 åttondels not osv..\r\n"
                                 "    endast ändringarna av tonlängden behöver anges.\r\n"
                                 "\"_\" pause.\r\n"
                                 "\".\" punkt före noten höjer notvärdet ett halvt steg.\r\n"
                                 "Parametrar:\r\n"
                                 "\"-\" som parameter ger slumpmässig melodis första rad.\r\n"
                                 "\"L\" visar de melodier som finns i biblioteket.\r\n";
    // The expected text is written here in UTF-8 and converted, since the transcript holds the
    // CP437 bytes the program writes.
    EXPECT_EQ(Machine().transcript, Utf8ToCp437(expected));
}
