// The 18 songs that the synthesizer voice plays from built-in standard MIDI
// files, chosen by title.
#pragma once
#include <cstdint>

#include "midi/embedded_images.h"
#include "text/counted_text.h"

struct EmbeddedSongResult {
    bool matched;
    uint8_t stopKey;  // only when matched: the key that ended the song, 0 if none
};

// Offers a text to the songs in table order; the first whose title matches
// plays, and is the whole play.
[[nodiscard]] EmbeddedSongResult PlayEmbeddedSong(const CountedText& text);
// The folded text followed by a blank is in the title, or the title is in
// the folded text; on a match the title is written after an empty line.
[[nodiscard]] bool MatchSongTitle(const CountedText& title, const CountedText& text);
// Plays an image through the driver until it ends (0) or a key stops it
// (the key); on a refusal, the next key.
[[nodiscard]] uint8_t PlayMidiImage(const uint8_t* image);
// Title of song 1..EmbeddedSongCount in table order (upper case); empty otherwise.
[[nodiscard]] CountedText EmbeddedSongTitle(int song);
// The word the driver keeps non-zero while a song plays.
[[nodiscard]] uint16_t MidiPlayStatus();
