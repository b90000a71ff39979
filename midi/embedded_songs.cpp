/*
 * Matches a command text against a fixed table of titles and plays the first matching built-in
 * MIDI image. The driver is given StatusWord's address and writes the word from its own threads
 * while the song plays. PlayMidiImage polls it through MidiPlayStatus until it falls to 0 or a key
 * stops the song.
 */
#include "midi/embedded_songs.h"

#include <array>
#include <atomic>
#include <string_view>

#include "console/console.h"
#include "library/midi_file_writer.h"
#include "midi/driver_call.h"
#include "platform/platform.h"
#include "text/folding.h"

namespace {
// Titles in the order they are tested; song n plays EmbeddedImage(n).
constexpr std::array<std::string_view, EmbeddedSongCount> EmbeddedSongs = {
    "LIMELIGHT",
    "DANCING QUEEN",
    "NORWEGIAN WOOD",
    "TAXMAN",
    "COME TOGETHER",
    "GET BACK",
    "CHIQUITITA",
    "FROM BOTH SIDES NOW",
    "SWINGING SAFARI",
    "FERNANDO",
    "PROUD MARY",
    "THANK YOU FOR THE MUSIC",
    "IF I WERE A CARPENTER",
    "FOR ONCE IN MY LIFE",
    "WHILE MY GUITAR GENTLY WEEPS",
    "SLOOP JOHN B",
    "BABY JANE",
    "MANDOLIN WIND",
};

// The driver writes it from its own threads.
alignas(std::atomic_ref<uint16_t>::required_alignment) uint16_t StatusWord = 0;

// The wait for the song's end sleeps this long at most between two polls.
constexpr uint16_t SongPollIntervalMs = 10;
}  // namespace

CountedText EmbeddedSongTitle(int song)
{
    // Song numbers are 1-based: song 1 is table entry 0, "LIMELIGHT".
    if (song < 1 || song > EmbeddedSongCount) return {};
    return MakeText(EmbeddedSongs[song - 1]);
}

uint16_t MidiPlayStatus() { return std::atomic_ref<uint16_t>(StatusWord).load(); }

bool MatchSongTitle(const CountedText& title, const CountedText& text)
{
    const CountedText folded = FoldText(text);
    // Find gives 0 when absent, and a match in either direction counts: "TAXMAN" matches through
    // the first test, and "PLAY TAXMAN NOW" through the second.
    const bool matched = Find(folded, Join(title, " ")) != 0 || Find(title, folded) != 0;
    if (matched) {
        WriteLine({});
        WriteLine(title);
    }
    return matched;
}

EmbeddedSongResult PlayEmbeddedSong(const CountedText& text)
{
    for (int song = 1; song <= EmbeddedSongCount; ++song)
        if (MatchSongTitle(EmbeddedSongTitle(song), text)) {
            const MidiImage image = EmbeddedImage(song);
            // The MIDI file writer gets the image and its size before play starts, so this happens
            // even when a key later stops the song.
            MidiFileImage(image.bytes, image.size);
            return {true, PlayMidiImage(image.bytes)};
        }
    return {false, 0};
}

uint8_t PlayMidiImage(const uint8_t* image)
{
    uint8_t key = 0;
    // The status word is registered before the song and play calls. Any refusal ends the play and
    // returns the next key read.
    if (DriverSetStatusWord(&StatusWord) != DriverDone) return WaitKeyOrButton();
    if (DriverSetSong(image) != DriverDone) return WaitKeyOrButton();
    if (DriverPlay() != DriverDone) return WaitKeyOrButton();
    // A key read that yields 0 leaves the song playing, and polling resumes.
    while (key == 0 && MidiPlayStatus() != 0) {
        if (KeyOrButtonPressed()) {
            key = WaitKeyOrButton();
            if (key != 0) DriverStop();
        } else {
            AwaitInput(SongPollIntervalMs);
        }
    }
    return key;
}
