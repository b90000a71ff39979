// Writes tiralo's shell completions from their templates, with the titles
// taken from the program itself: each library title as the words that select
// it (its first words up to the title search's key; the word that reaches
// past the key whole, without trailing punctuation), and each embedded song's
// title in full. In a template, @LIBRARY_TITLES@ and @EMBEDDED_TITLES@ become
// one line per title: its words, lower case, UTF-8, separated by blanks.
// Refuses a title that its words do not select, or that a shell would read
// specially.
//   completion_words TEMPLATE OUT [TEMPLATE OUT ...]
#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "library/select_start.h"
#include "library/song_library.h"
#include "midi/embedded_images.h"
#include "midi/embedded_songs.h"
#include "text/cp437.h"

namespace {

// Code page 437's capital letters with their small forms: A..Z and the
// accented capitals that the folding of titles produces.
uint8_t Lower(uint8_t c)
{
    constexpr uint8_t Capitals[] = {142, 143, 153, 146, 144, 154, 128, 165};
    constexpr uint8_t Smalls[] = {132, 134, 148, 145, 130, 129, 135, 164};
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A' + 'a');
    for (size_t i = 0; i < sizeof Capitals; ++i)
        if (c == Capitals[i]) return Smalls[i];
    return c;
}

bool IsLetterOrDigit(uint8_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 128 && c <= 165);
}

// Characters a shell takes as written, also unquoted and inside single quotes.
bool ShellPlain(uint8_t c) { return IsLetterOrDigit(c) || c == ',' || c == '.' || c == '-' || c == '_' || c == '+'; }

// What a user types for a title (code page 437), lower case: the whole
// title, or with untilKey its words up to the first that fills the title
// search's key together with the blank that ends every command text, that
// word cut before trailing punctuation past the key.
std::string Typed(std::string_view title, bool untilKey)
{
    size_t end = title.size();
    if (untilKey) {
        end = std::min(title.find(' ', TitleKeyLength - 1), title.size());
        while (end > TitleKeyLength && !IsLetterOrDigit(static_cast<uint8_t>(title[end - 1]))) --end;
    }
    std::string typed;
    for (const char c : title.substr(0, end)) typed += static_cast<char>(Lower(static_cast<uint8_t>(c)));
    return typed;
}

// The title line the command text of these words selects; 0 for none.
uint16_t SelectedTitleLine(const std::string& typed)
{
    CountedText text = MakeText(typed + " ");
    uint16_t titleLine = 0, randomLine = 0;
    SelectStart(false, text, titleLine, randomLine);
    return titleLine;
}

bool AllShellPlain(const std::string& typed)
{
    for (const char c : typed)
        if (c != ' ' && !ShellPlain(static_cast<uint8_t>(c))) return false;
    return true;
}

// Lines of typed titles (UTF-8); false, with the reason on standard error,
// when one of them is not what it must be.
bool LibraryTitles(std::string& lines)
{
    for (uint16_t n = 1; n <= LibraryLineCount; ++n) {
        CountedText title;
        if (!LineTitle(LibraryLine(n), title)) continue;
        const std::string typed = Typed(title.View(), true);
        const std::string shown = Cp437ToUtf8(title.View());
        if (!AllShellPlain(typed)) {
            std::cerr << "library line " << n << ": \"" << shown
                      << "\" begins with a character shells read specially\n";
            return false;
        }
        if (SelectedTitleLine(typed) != n) {
            std::cerr << "library line " << n << ": \"" << Cp437ToUtf8(typed) << "\" does not select \"" << shown
                      << "\"\n";
            return false;
        }
        lines += Cp437ToUtf8(typed) + "\n";
    }
    return true;
}

bool EmbeddedTitles(std::string& lines)
{
    for (int song = 1; song <= EmbeddedSongCount; ++song) {
        const std::string typed = Typed(EmbeddedSongTitle(song).View(), false);
        if (!AllShellPlain(typed) || SelectedTitleLine(typed) != 0) {
            std::cerr << "embedded song " << song << ": \"" << typed
                      << "\" holds a character shells read specially, or selects a library song\n";
            return false;
        }
        lines += typed + "\n";
    }
    return true;
}

void Replace(std::string& text, std::string_view placeholder, const std::string& lines)
{
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + lines.size()))
        text.replace(at, placeholder.size(), lines);
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc % 2 == 0) {
        std::cerr << "usage: completion_words TEMPLATE OUT [TEMPLATE OUT ...]\n";
        return 2;
    }
    std::string library, embedded;
    if (!LibraryTitles(library) || !EmbeddedTitles(embedded)) return 1;
    // The lines end where the placeholder stood: the last needs no line break.
    for (std::string* lines : {&library, &embedded})
        if (!lines->empty()) lines->pop_back();
    for (int i = 1; i < argc; i += 2) {
        std::ifstream in(argv[i]);
        if (!in) {
            std::cerr << argv[i] << ": cannot read\n";
            return 1;
        }
        std::ostringstream text;
        text << in.rdbuf();
        std::string out = text.str();
        Replace(out, "@LIBRARY_TITLES@", library);
        Replace(out, "@EMBEDDED_TITLES@", embedded);
        std::ofstream written(argv[i + 1]);
        written << out;
        if (!written.flush()) {
            std::cerr << argv[i + 1] << ": cannot write\n";
            return 1;
        }
    }
    return 0;
}
