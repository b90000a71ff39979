#!/usr/bin/env bash
# The speaker voice of the real program, end to end: what it writes to a WAV
# file, its silent forms, keys through a pipe (a lone Escape, a key behind a
# burst of mouse reports), the MIDI clause's file read back by mido, and what
# reaches a real sound server.
#   speaker_wav_test.sh BUILD_DIR     (needs BUILD_DIR/tiralo and BUILD_DIR/wav_tones)
set -u
export LC_ALL=C
build=$(cd "${1:?usage: speaker_wav_test.sh BUILD_DIR}" && pwd)
tiralo=$build/tiralo
tones=$build/wav_tones
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=e2e_lib.sh
. "$here/e2e_lib.sh"
for f in "$tiralo" "$tones"; do [ -x "$f" ] || { echo "FAIL: $f not built" >&2; exit 1; }; done

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# G3EGEGE: six eighth notes (G, E, G, E, G, E) of 128 ms at the initial
# settings: the digit belongs to the first G.
g3="392 329 392 329 392 329"

# check_midi NAME FILE EXPECTED: Debian's mido reads the MIDI file as exactly
# the lines EXPECTED (tests/e2e/midi_events.py: times in ms, keys).
check_midi() { "$here/midi_events.py" "$2" "$3" 2>"$tmp/midi.err" || fail "$1: $(cat "$tmp/midi.err")"; }

# A WAV file of the tune, and the MIDI clause's file of the same play: the
# notes at the synthesizer's keys (G 67, E 64), note for note as the WAV.
TIRALO_AUDIO="wav:$tmp/g3.wav" "$tiralo" G3EGEGE MIDI "$tmp/g3.mid" </dev/null >/dev/null 2>"$tmp/err.txt"
code=$?
[ "$code" -eq 0 ] || fail "wav: exit code $code"
[ -s "$tmp/err.txt" ] && fail "wav: wrote to standard error: $(cat "$tmp/err.txt")"
if [ -f "$tmp/g3.wav" ]; then
    [ "$(soxi -r "$tmp/g3.wav") $(soxi -c "$tmp/g3.wav") $(soxi -b "$tmp/g3.wav")" = "44100 1 16" ] ||
        fail "wav: not 44100 Hz mono 16-bit: $(soxi "$tmp/g3.wav")"
    check_tones wav "$tmp/g3.wav" "$g3" 128
else
    fail "wav: no file written"
fi
check_midi g3-midi "$tmp/g3.mid" "note 0 128 67
note 128 128 64
note 256 128 67
note 384 128 64
note 512 128 67
note 640 128 64
end 768"
# A title and lyrics: the track name and lyric events at the moment they are
# written (a line end after a full stop, Latin-1 letters).
TIRALO_AUDIO=none "$tiralo" '"Titel"<Hej.>C2<då>D2_2' MIDI "$tmp/lyric.mid" </dev/null >/dev/null
check_midi lyric-midi "$tmp/lyric.mid" "name 0 Titel
lyric 0 'Hej. \r'
note 0 256 60
lyric 256 'då '
note 256 256 62
end 768"

# Keys through a pipe stop the tune after the note they came in: a lone Escape
# (decided by the end of input, or within its own 50 ms with the input still
# open), and x behind a burst of 60 mouse motion reports. Only the first half
# note of C1D1E1F1G1A1H1 sounds, and only it is in the MIDI file. A note more
# is 512 ms; the 100 ms allowed are for a busy machine, which may wake the
# program late, so that the sound's timeline catches up and the tone is longer.
burst=$(printf '\033[<35;%d;5M' {1..60})x
for case in escape-ended escape-open mouse-burst; do
    case $case in
        escape-ended) keys() { printf '\033'; } ;;
        escape-open) keys() { sleep 0.2; printf '\033'; sleep 3; } ;;
        mouse-burst) keys() { sleep 0.2; printf '%s' "$burst"; sleep 3; } ;;
    esac
    keys | TIRALO_AUDIO="wav:$tmp/$case.wav" "$tiralo" C1D1E1F1G1A1H1 MIDI "$tmp/$case.mid" >/dev/null 2>&1
    sounded=$("$tones" "$tmp/$case.wav" | awk '$3 > 0 { s += $2; n++ } END { printf "%.0f ms in %d tones", s, n }')
    [[ $sounded =~ ^(4[2-9][0-9]|5[0-9][0-9]|60[0-9]|61[0-2])\ ms\ in\ 1\ tones$ ]] ||
        fail "$case: $sounded sounded, not the first note's 512 ms"
    check_midi "$case-midi" "$tmp/$case.mid" "note 0 512 60
end 512"
done

# The file holds the whole play from its start to its end: rests at either end
# are silence in it, and a play that sounds nothing (Z5C swallows the C; XD
# puts C at 16 Hz) leaves a valid file of its length. A late wake-up on a
# loaded machine lengthens a play (the timeline catches up), so a failed row
# is tried once more.
#      text    ms   first tone at ms (- for none)
whole=(_2C2_2  768  256
       _1      512  -
       Z5C     0    -
       XDC     512  -)
whole_play() {
    local text=$1 ms=$2 first=$3 wav=$tmp/whole.wav samples size data got
    rm -f "$wav"
    TIRALO_AUDIO="wav:$wav" "$tiralo" "$text" </dev/null >/dev/null 2>&1
    [ -f "$wav" ] || { echo "$text: no file written"; return; }
    size=$(stat -c %s "$wav")
    data=$(od -An -tu4 -j40 -N4 "$wav" | tr -d ' ')
    [ "$data" -eq $((size - 44)) ] || { echo "$text: header says $data bytes of data, file has $((size - 44))"; return; }
    samples=$((data / 2))
    # Within 1 ms of the play's length (44 samples).
    [ $((samples - ms * 441 / 10)) -ge -44 ] && [ $((samples - ms * 441 / 10)) -le 44 ] ||
        echo "$text: $samples samples, not the $ms ms of the play"
    [ "$first" = - ] && return
    got=$("$tones" "$wav" | awk '$3 > 0 { print $1; exit }')
    awk -v g="$got" -v w="$first" 'BEGIN { d = g - w; exit !(g != "" && d <= 1 && d >= -1) }' ||
        echo "$text: the first tone starts at ${got:-no} ms, not $first"
}
for ((i = 0; i < ${#whole[@]}; i += 3)); do
    report=$(whole_play "${whole[@]:i:3}")
    [ -n "$report" ] && report=$(whole_play "${whole[@]:i:3}")
    [ -n "$report" ] && fail "whole play: $report"
done

# Silence keeps the timing: "none" and no sound device at all (no server, an
# ALSA without cards) both take the tune's 768 ms and say nothing (a WAV that
# cannot be written is an error: robustness_test.sh). The upper bound only
# catches a run that did not wait for its notes at all or hung; speed is
# measured under bench/.
silent_run() {
    local name=$1 start elapsed code
    shift
    start=$(now_ms)
    env "$@" "$tiralo" G3EGEGE </dev/null >/dev/null 2>"$tmp/err.txt"
    code=$?
    elapsed=$(($(now_ms) - start))
    [ "$code" -eq 0 ] || fail "$name: exit code $code"
    [ -s "$tmp/err.txt" ] && fail "$name: wrote to standard error: $(head -c 400 "$tmp/err.txt")"
    { [ "$elapsed" -ge 768 ] && [ "$elapsed" -lt 3000 ]; } || fail "$name: took $elapsed ms, not about 768"
}
silent_run none TIRALO_AUDIO=none
silent_run no-device -u TIRALO_AUDIO -u SDL_AUDIODRIVER PULSE_SERVER="unix:$tmp/no-server" \
    ALSA_CONFIG_PATH=/dev/null

# The WAV is complete however the run ends: killed outright in the middle of
# the tune, its header still matches the data, and the notes it holds are whole
# up to the last, which is cut where the process died.
TIRALO_AUDIO="wav:$tmp/killed.wav" "$tiralo" G3EGEGEGEGEGE </dev/null >/dev/null 2>&1 &
pid=$!
sleep 0.5
{ kill -KILL "$pid" && wait "$pid"; } 2>/dev/null
size=$(stat -c %s "$tmp/killed.wav")
data=$(od -An -tu4 -j40 -N4 "$tmp/killed.wav" | tr -d ' ')
riff=$(od -An -tu4 -j4 -N4 "$tmp/killed.wav" | tr -d ' ')
{ [ "$data" -eq $((size - 44)) ] && [ "$riff" -eq $((size - 8)) ] && [ "$data" -gt 0 ]; } ||
    fail "killed: header says data $data, riff $riff; file has $size bytes"
"$tones" "$tmp/killed.wav" >"$tmp/tones.txt"
awk 'NR > 1 && $3 > 0 { n++; l[n] = $2 } END { for (i = 1; i < n; i++) if (l[i] < 127 || l[i] > 129) bad = 1; exit !(n >= 2 && !bad) }' \
    "$tmp/tones.txt" || fail "killed: notes before the cut are not whole:"$'\n'"$(cat "$tmp/tones.txt")"

# Through a real sound server: the tone lengths survive the device's buffering.
# The server runs without real-time priority; when a busy machine starves it,
# it drops a block of sound, so a failed trip is tried once more.
server_trip() {
    local code
    recorder=$("$server" record "$tmp/recorded.wav")
    sleep 0.3
    env -u TIRALO_AUDIO -u SDL_AUDIODRIVER PULSE_SERVER="$PULSE_SERVER" "$tiralo" G3EGEGE </dev/null >/dev/null 2>"$tmp/err.txt"
    code=$?
    sleep 0.3
    kill -INT "$recorder"
    while kill -0 "$recorder" 2>/dev/null; do sleep 0.05; done
    recorder=
    [ "$code" -eq 0 ] || fail "server: exit code $code"
    [ -s "$tmp/err.txt" ] && fail "server: wrote to standard error: $(head -c 400 "$tmp/err.txt")"
    check_tones server "$tmp/recorded.wav" "$g3" 128
}
if start_sound_server; then
    before=$failures
    server_trip
    if [ "$failures" -gt "$before" ]; then
        echo "(server trip failed; once more)" >&2
        failures=$before
        server_trip
    fi
else
    fail "server: the sound server did not start ($server)"
fi

finish speaker_wav_test
