// The built-in song library has a fixed form that the listing, the title
// search, the random line and the embedded songs rely on. Every figure here is
// computed from the compiled library, so a broken count names itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "library/song_library.h"
#include "midi/embedded_images.h"
#include "midi/embedded_songs.h"
#include "text/counted_text.h"
#include "text/folding.h"

namespace {

// Copies the line out of the library's counted text into a std::string of its own.
std::string Line(uint16_t n) { return std::string(LibraryLine(n).View()); }

// Titles and keys below are compared in this folded form.
std::string Folded(std::string_view text) { return std::string(FoldText(MakeText(text)).View()); }

// The characters of a line that the interpreter acts on: everything outside
// the title's double quotes and outside lyric fragments.
std::string Notation(std::string_view line)
{
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        // On a double quote or '<' the scan jumps to the matching close and drops everything
        // between; an unclosed one drops the rest of the line. Example: "Ab!" C<x!>! gives " C!",
        // so only the last '!' counts as an end mark.
        const char close = line[i] == '"' ? '"' : line[i] == '<' ? '>' : 0;
        if (close == 0) {
            out += line[i];
            continue;
        }
        const size_t end = line.find(close, i + 1);
        if (end == std::string_view::npos) break;
        i = end;
    }
    return out;
}

// A letter after folding: A to Z or one of the accented capitals folding yields.
bool IsLetter(char c)
{
    constexpr std::string_view AccentedCapitals = "\x80\x8e\x8f\x90\x92\x99\x9a\xa5";
    // Both checks look at the folded character, not at the raw byte.
    const auto folded = static_cast<char>(FoldChar(static_cast<uint8_t>(c)));
    return (folded >= 'A' && folded <= 'Z') || AccentedCapitals.find(folded) != std::string_view::npos;
}

bool HoldsFragment(std::string_view line)
{
    // A fragment needs a '<' and a '>' after it: 'a>b' or 'a<b' holds none.
    const size_t open = line.find('<');
    return open != std::string_view::npos && line.find('>', open + 1) != std::string_view::npos;
}

struct Song {
    uint16_t titleLine = 0;  // 1..640
    uint16_t endLine = 0;    // line whose last character is the song's "!"; 0 if none
    std::string title;       // between the quotes, code page 437
};

// The library read once: its lines and its songs in line order.
struct Library {
    std::vector<std::string> lines;  // index 0 is line 1
    std::vector<Song> songs;

    Library()
    {
        // All lines are read first, since an end mark is searched for across later lines.
        for (uint16_t n = 1; n <= LibraryLineCount; ++n) lines.push_back(Line(n));
        for (uint16_t n = 1; n <= LibraryLineCount; ++n) {
            const std::string& l = lines[n - 1];
            // A song begins at any line holding a double quote; its title runs from index 1 to the
            // next quote, which assumes the quote opens the line, as DoubleQuotesOnlyOnTitleLines
            // checks. Without a second quote the title is empty.
            if (l.find('"') == std::string::npos) continue;
            const size_t close = l.find('"', 1);
            songs.push_back({n, 0, l.substr(1, close == std::string::npos ? 0 : close - 1)});
        }
        for (size_t k = 0; k < songs.size(); ++k) {
            // The end mark is the first line, from the title line up to the next title or the
            // library's end, whose notation holds a '!'; the loop stops there, so a later '!' is
            // left for EachSongEndsAtItsOnlyEndMark to count.
            const uint16_t next = k + 1 < songs.size() ? songs[k + 1].titleLine : LibraryLineCount + 1;
            for (uint16_t n = songs[k].titleLine; n < next && songs[k].endLine == 0; ++n)
                if (Notation(lines[n - 1]).find('!') != std::string::npos) songs[k].endLine = n;
        }
    }
    const std::string& At(uint16_t n) const { return lines[n - 1]; }
};

const Library& Lib()
{
    // Built on the first call and shared by every later test, so the library is read only once.
    static const Library library;
    return library;
}

// Every figure carries its name, so a failing EXPECT_EQ names the count that broke.
struct Figure {
    const char* name;
    long actual;
    long expected;
};

TEST(LibraryForm, FiguresOfTheWholeLibrary)
{
    const Library& lib = Lib();
    long textLines = 0, emptyLines = 0, emptyAtEnd = 0, emptyInsideSongs = 0, fragmentLines = 0;
    long longest = 0;
    for (uint16_t n = 1; n <= LibraryLineCount; ++n) {
        const std::string& l = lib.At(n);
        (l.empty() ? emptyLines : textLines) += 1;
        if (l.empty() && n >= 637) ++emptyAtEnd;
        if (HoldsFragment(l)) ++fragmentLines;
        longest = std::max<long>(longest, static_cast<long>(l.size()));
    }
    long shortestSpan = LibraryLineCount, longestSpan = 0, spanSum = 0, gapsOfOne = 0, otherGaps = 0;
    for (size_t k = 0; k < lib.songs.size(); ++k) {
        const Song& s = lib.songs[k];
        ASSERT_NE(s.endLine, 0) << "no end mark for " << s.title;
        const long span = s.endLine - s.titleLine + 1;
        shortestSpan = std::min(shortestSpan, span);
        longestSpan = std::max(longestSpan, span);
        spanSum += span;
        for (uint16_t n = s.titleLine; n <= s.endLine; ++n)
            if (lib.At(n).empty()) ++emptyInsideSongs;
        if (k + 1 < lib.songs.size()) {
            const long gap = lib.songs[k + 1].titleLine - s.endLine - 1;
            if (gap == 1 && lib.At(s.endLine + 1).empty()) ++gapsOfOne;
            else if (gap != 0) ++otherGaps;
        }
    }
    const long songCount = static_cast<long>(lib.songs.size());
    const std::string& after = lib.At(636);
    const bool onlyFragment = !after.empty() && after.front() == '<' && after.back() == '>' &&
                              after.find('<', 1) == std::string::npos && after.find('>') == after.size() - 1;

    // The average is rounded half up in integers: a span sum of 650 over 49 songs gives (1300 +
    // 49) / 98 = 13, for 13.27.
    const Figure figures[] = {
        {"text lines", textLines, 631},
        {"empty lines", emptyLines, 9},
        {"empty lines among 637..640", emptyAtEnd, 4},
        {"empty lines inside songs", emptyInsideSongs, 4},
        {"songs", songCount, 49},
        {"first title line", lib.songs.front().titleLine, 1},
        {"last title line", lib.songs.back().titleLine, 635},
        {"last end mark line", lib.songs.back().endLine, 635},
        {"shortest song span", shortestSpan, 1},
        {"longest song span", longestSpan, 36},
        {"average song span, rounded", (2 * spanSum + songCount) / (2 * songCount), 13},
        {"places with one empty line between songs", gapsOfOne, 1},
        {"other gaps between songs", otherGaps, 0},
        {"line 636 is one lyric fragment", onlyFragment, 1},
        {"lines with lyric fragments", fragmentLines, 582},
        {"longest line", longest, 232},
    };
    for (const Figure& f : figures) EXPECT_EQ(f.actual, f.expected) << f.name;
}

TEST(LibraryForm, AboutFiftyOneThousandCharacters)
{
    long total = 0;
    for (uint16_t n = 1; n <= LibraryLineCount; ++n) total += LibraryLine(n).length;
    // Within 2 percent, that is 1020 characters either side of 51000.
    EXPECT_NEAR(total, 51000, 51000 * 2 / 100);
}

TEST(LibraryForm, DoubleQuotesOnlyOnTitleLines)
{
    const Library& lib = Lib();
    std::set<uint16_t> titleLines;
    for (const Song& s : lib.songs) titleLines.insert(s.titleLine);
    for (uint16_t n = 1; n <= LibraryLineCount; ++n) {
        const std::string& l = lib.At(n);
        const auto quotes = std::count(l.begin(), l.end(), '"');
        // A title line needs exactly two quotes with the first one at the start, since Library
        // takes the title from index 1 up to the second quote.
        if (titleLines.count(n) != 0) {
            EXPECT_EQ(quotes, 2) << "title line " << n;
            EXPECT_EQ(l.front(), '"') << "title line " << n;
        } else {
            EXPECT_EQ(quotes, 0) << "line " << n;
        }
    }
}

TEST(LibraryForm, EachSongEndsAtItsOnlyEndMark)
{
    const Library& lib = Lib();
    for (size_t k = 0; k < lib.songs.size(); ++k) {
        const Song& s = lib.songs[k];
        ASSERT_NE(s.endLine, 0) << s.title;
        const uint16_t next = k + 1 < lib.songs.size() ? lib.songs[k + 1].titleLine : LibraryLineCount + 1;
        long marks = 0;
        // The count runs from the title line to the line before the next title, through Notation,
        // so a '!' inside a title or a lyric is not counted.
        for (uint16_t n = s.titleLine; n < next; ++n) {
            const std::string notation = Notation(lib.At(n));
            marks += std::count(notation.begin(), notation.end(), '!');
        }
        EXPECT_EQ(marks, 1) << s.title;
        // The one end mark must also be the end line's last character.
        EXPECT_EQ(lib.At(s.endLine).back(), '!') << s.title;
    }
}

TEST(LibraryForm, TitlesCanBeChosenAndListed)
{
    const Library& lib = Lib();
    long accented = 0, blankInFirstFive = 0, twentyOrMore = 0, longest = 0, yesterday = 0;
    std::set<std::string> keys;
    for (const Song& s : lib.songs) {
        const std::string& t = s.title;
        EXPECT_GE(t.size(), 5u) << t;
        EXPECT_LE(t.size(), 32u) << t;
        EXPECT_TRUE(IsLetter(t.front())) << t;
        // A byte of 128 or more counts as an accented letter, from the upper half of code page
        // 437.
        accented += std::any_of(t.begin(), t.end(), [](char c) { return static_cast<uint8_t>(c) >= 128; });
        // The first five characters are the title's key, so a blank among them is counted
        // separately.
        blankInFirstFive += t.substr(0, 5).find(' ') != std::string::npos;
        twentyOrMore += t.size() >= 20;
        longest = std::max<long>(longest, static_cast<long>(t.size()));
        yesterday += t.rfind("Yesterday", 0) == 0;
        // The folded first five characters must differ between any two titles, so each key picks
        // out one song.
        EXPECT_TRUE(keys.insert(Folded(t.substr(0, 5))).second) << "first five characters shared: " << t;
    }
    const Figure figures[] = {
        {"titles with accented letters", accented, 6},
        {"titles with a blank among the first five", blankInFirstFive, 19},
        {"titles of 20 characters or more", twentyOrMore, 11},
        {"longest title", longest, 32},
        {"titles beginning with Yesterday", yesterday, 1},
    };
    for (const Figure& f : figures) EXPECT_EQ(f.actual, f.expected) << f.name;
}

// With the sound card, a title line is offered to the embedded songs before
// its notation plays: it must name an embedded song only when its title does,
// and a title that shares an embedded title's key must be that song.
TEST(LibraryForm, TitleLinesMatchEmbeddedSongsOnlyOnPurpose)
{
    for (const Song& s : Lib().songs) {
        // The whole title line is folded, quotes and notation included, so notation that happens
        // to spell an embedded title is caught.
        const std::string line = Folded(Line(s.titleLine));
        const std::string title = Folded(s.title);
        for (int song = 1; song <= EmbeddedSongCount; ++song) {
            const std::string embedded(EmbeddedSongTitle(song).View());
            // An embedded title found anywhere on the line must also lie inside the song's own
            // title.
            if (line.find(embedded) != std::string::npos) {
                EXPECT_NE(title.find(embedded), std::string::npos) << s.title << " names " << embedded;
            }
            // Sharing the first five folded characters with an embedded title is allowed only for
            // a song whose title contains that embedded title.
            if (title.substr(0, 5) == embedded.substr(0, 5)) {
                EXPECT_NE(title.find(embedded), std::string::npos) << s.title << " shares the key of " << embedded;
            }
        }
    }
}

}  // namespace
