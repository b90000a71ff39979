// The file of the MIDI clause: a standard MIDI file (format 0, one track) of
// what the play sounded, on the play's own timeline (the sum of the waits the
// interpreter asked for). The file is complete and valid after every event,
// so it holds everything played before the run ended, however it ended.
//
// Timing: 500 ticks per quarter note at 500000 microseconds per quarter note
// (120 beats per minute, also written as a tempo event), so a tick is exactly
// 1000 microseconds and a delta time is the wait in milliseconds.
#pragma once
#include <cstddef>
#include <cstdint>

#include "text/counted_text.h"

// Start-up: no file.
void MidiFileStart();
// Takes over a file just created for writing: writes an empty song into it
// and joins the exit chain, so that the file is ended whatever ends the run.
void MidiFileBegin(int file);
// A channel message at the timeline's present: the status and its data bytes
// (program change and channel pressure have one, the others two).
void MidiFileMessage(uint8_t status, uint8_t data1, uint8_t data2);
// The timeline moves on by what sounded (or rested).
void MidiFileTime(uint16_t lengthMs);
// The title, without its quotes, as the track name.
void MidiFileTrackName(const CountedText& title);
// A lyric fragment as written on the screen: followed by a blank, and by a
// carriage return (the karaoke line end) when it ends the screen line.
void MidiFileLyric(const CountedText& fragment);
// An embedded song: the file becomes the song's own image, whole (it is
// longer than the empty song written at the start); later events are not
// recorded.
void MidiFileImage(const uint8_t* image, size_t size);
// Ends the track at the timeline's end, closes the file and leaves the exit
// chain; nothing when no file is open. Also the exit hook.
void MidiFileEnd();
