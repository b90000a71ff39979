// The library's lines as compiled into the program, generated from
// library/songs.txt by tools/library_data.cpp.
#pragma once
#include <array>
#include <string_view>

#include "library/song_library.h"

extern const std::array<std::string_view, LibraryLineCount> SongLibrary;
