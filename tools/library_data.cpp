// Turns library/songs.txt (UTF-8, one library line per file line) into the
// code page 437 table compiled into the program. Refuses a file that does not
// have exactly 640 lines, a line longer than 255 characters, or a character
// that code page 437 does not have.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "library/song_library.h"
#include "text/cp437.h"

namespace {
bool Convertible(const std::string& utf8)
{
    std::string_view rest = utf8;
    while (!rest.empty()) {
        uint32_t c = 0;
        rest.remove_prefix(DecodeUtf8(rest, c));
        if (c == 0xFFFD || (c != '?' && UnicodeToCp437(c) == '?')) return false;
        if (c < 32 || c == 127) return false;
    }
    return true;
}

std::string CLiteral(const std::string& cp437)
{
    std::string out = "\"";
    char octal[8];
    for (const char ch : cp437) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\' || c == '?' || c >= 127) {
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: library_data SONGS.txt OUT.cpp\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() != LibraryLineCount) {
        std::cerr << argv[1] << ": " << lines.size() << " lines, want " << LibraryLineCount << "\n";
        return 1;
    }
    std::ostringstream out;
    out << "// Generated from library/songs.txt by tools/library_data.cpp; do not edit.\n"
        << "#include \"library/song_library_data.h\"\n\n"
        << "const std::array<std::string_view, LibraryLineCount> SongLibrary = {\n";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!Convertible(lines[i])) {
            std::cerr << argv[1] << ":" << i + 1 << ": a character code page 437 does not have\n";
            return 1;
        }
        const std::string cp437 = Utf8ToCp437(lines[i]);
        if (cp437.size() > 255) {
            std::cerr << argv[1] << ":" << i + 1 << ": " << cp437.size() << " characters, at most 255\n";
            return 1;
        }
        out << "    std::string_view{" << CLiteral(cp437) << ", " << cp437.size() << "},\n";
    }
    out << "};\n";
    std::ofstream(argv[2]) << out.str();
    return 0;
}
