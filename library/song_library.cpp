/*
 * Maps line numbers onto the compiled table; out-of-range numbers give empty text.
 */
#include "library/song_library.h"

#include "library/song_library_data.h"

CountedText LibraryLine(uint16_t n)
{
    if (n < 1 || n > LibraryLineCount) return {};
    return MakeText(SongLibrary[n - 1]);
}
