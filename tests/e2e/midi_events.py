#!/usr/bin/python3
"""Reads a standard MIDI file with mido (Debian's python3-mido), a parser
that is not the program's, and prints what it holds, one line each, times in
milliseconds as mido converts the ticks with the file's tempo:

    name MS TEXT        track name
    lyric MS TEXT       lyric (Python repr, so a line end shows)
    program MS N        program change
    note START LENGTH KEY
    end MS              end of track

Usage: midi_events.py FILE [EXPECTED]. Exits non-zero when mido cannot read
the file, when it is not one track of channel 0 with every note ended, or when
its lines are not EXPECTED (then both are shown)."""
import sys

import mido


def events(path):
    song = mido.MidiFile(path)
    if song.type != 0 or len(song.tracks) != 1:
        sys.exit(f"{path}: type {song.type} with {len(song.tracks)} tracks, not one track")
    tempo = 500000  # the standard's default until a tempo event
    ticks = 0
    seconds = 0.0
    sounding = {}
    lines = []
    for message in song.tracks[0]:
        seconds += mido.tick2second(message.time, song.ticks_per_beat, tempo)
        ticks += message.time
        ms = round(seconds * 1000)
        if message.type == "set_tempo":
            tempo = message.tempo
        elif message.type == "track_name":
            lines.append(f"name {ms} {message.name}")
        elif message.type == "lyrics":
            lines.append(f"lyric {ms} {message.text!r}")
        elif message.type == "program_change":
            lines.append(f"program {ms} {message.program}")
        elif message.type == "note_on" and message.velocity > 0:
            sounding[message.note] = ms
        elif message.type in ("note_on", "note_off"):
            start = sounding.pop(message.note)
            lines.append(f"note {start} {ms - start} {message.note}")
        elif message.type == "end_of_track":
            lines.append(f"end {ms}")
        if getattr(message, "channel", 0) != 0:
            sys.exit(f"{path}: a message on channel {message.channel}")
    if sounding:
        sys.exit(f"{path}: notes never ended: {sorted(sounding)}")
    return "\n".join(lines)


def main(path, expected=None):
    try:
        got = events(path)
    except (OSError, EOFError, ValueError, KeyError) as error:
        sys.exit(f"{path}: mido cannot read it: {error!r}")
    if expected is None:
        print(got)
    elif got != expected:
        sys.exit(f"{path} reads as\n{got}\nand not as\n{expected}")


if __name__ == "__main__":
    main(*sys.argv[1:3])
