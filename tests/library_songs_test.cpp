// Every song of the library played from its title on the virtual clock.
#include <gtest/gtest.h>

#include "library/play_settings.h"
#include "library/select_start.h"
#include "library/song_library.h"
#include "tests/test_platform.h"
#include "text/cp437.h"

TEST(LibrarySongs, EachPlaysFromItsTitleToItsOwnEndMarkInTenSecondsToThreeMinutes)
{
    int songs = 0;
    for (uint16_t line = 1; line <= LibraryLineCount; ++line) {
        CountedText title;
        if (!LineTitle(LibraryLine(line), title)) continue;
        ++songs;
        // The song's end: the first line from the title on that ends in "!".
        uint16_t end = line;
        while (end < LibraryLineCount && LibraryLine(end).At(LibraryLine(end).length) != '!') ++end;

        TestMachine setup;
        setup.arguments = {Cp437ToUtf8(ToString(Part(title, 1, 5)))};
        setup.textMode = false;
        EXPECT_EQ(RunTiralo(setup), 0);
        const std::string shown = "\r\n\"" + ToString(title) + "\"\r\n";
        EXPECT_EQ(Machine().transcript.substr(1, shown.size()), shown) << ToString(title);
        EXPECT_EQ(PlaySettings().CurrentLine, end + 1) << ToString(title);
        EXPECT_GE(Machine().nowMs, 9'000u) << ToString(title);
        EXPECT_LE(Machine().nowMs, 185'000u) << ToString(title);
    }
    EXPECT_EQ(songs, 49);
}
