#!/usr/bin/env bash
# Through the private sound server under stress, end to end:
# - the synthesizer's stream, which waits paused for the first note: after a
#   leading rest the notes keep their spacing, and a play without a note
#   ends at its length;
# - a loaded machine (stress-ng keeping both cores busy): a 64-tone tune keeps
#   every tone's length within 1 ms and leaves no gap in the recording, and
#   the synthesizer's notes, 1000 ms apart, start within 10 ms of that at the
#   median (a stream that ran dry splits notes into pieces and shifts them by
#   hundreds of ms; the benchmark holds the 2 ms goal);
# - a stalled server (SIGSTOP), before the run and in the middle of it, for
#   the speaker and for the synthesizer: the run does not hang, ends with 0
#   and says nothing.
#   server_stress_test.sh BUILD_DIR   (BUILD_DIR/tiralo, wav_tones, run_all_onsets,
#                                      sound/DRV/CTMIDI.DRV; needs stress-ng,
#                                      pulseaudio, pulseaudio-utils, sox)
set -u
export LC_ALL=C
build=$(cd "${1:?usage: server_stress_test.sh BUILD_DIR}" && pwd)
tiralo=$build/tiralo
tones=$build/wav_tones
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=e2e_lib.sh
. "$here/e2e_lib.sh"
for f in "$tiralo" "$tones" "$build/run_all_onsets" "$build/sound/DRV/CTMIDI.DRV"; do [ -e "$f" ] || { echo "FAIL: $f not built" >&2; exit 1; }; done
command -v stress-ng >/dev/null || { echo "FAIL: stress-ng is not installed" >&2; exit 1; }
start_sound_server || { echo "FAIL: the sound server did not start ($server)" >&2; exit 1; }
server_pid=$(cat "$tmp/server/server.pid")
unset SOUND MIDI BLASTER SDL_AUDIODRIVER
export TIRALO_AUDIO=
card=(SOUND="$build/sound" MIDI="SYNTH:1 MAP:E MODE:0" BLASTER="A220 I5 D1 H5 T6")
stressor=
stop_stress() { [ -n "$stressor" ] && kill "$stressor" 2>/dev/null && wait "$stressor" 2>/dev/null; stressor=; }
# The server goes on and is gone before its folder is removed.
e2e_cleanup() {
    stop_stress
    kill -CONT "$server_pid" 2>/dev/null
    "$server" stop "$tmp/server"
    for _ in $(seq 40); do kill -0 "$server_pid" 2>/dev/null && sleep 0.05; done
}

# 64 eighth notes of 128 ms, C to H over and over: no pitch follows itself.
tune="C3$(printf 'DEFGAHC%.0s' {1..9})"
hz=""
for ((i = 0; i < 64; i++)); do hz+="$(echo "261 293 329 349 392 440 493" | cut -d' ' -f$((i % 7 + 1))) "; done

# recorded NAME WAV COMMAND...: runs COMMAND while the sink is recorded to WAV;
# the run ends with 0 and says nothing.
recorded() {
    local name=$1 wav=$2 code
    shift 2
    recorder=$("$server" record "$wav")
    sleep 0.3
    "$@" </dev/null >/dev/null 2>"$tmp/err.txt"
    code=$?
    sleep 0.5
    kill -INT "$recorder"
    while kill -0 "$recorder" 2>/dev/null; do sleep 0.05; done
    recorder=
    [ "$code" -eq 0 ] || fail "$name: exit code $code"
    [ -s "$tmp/err.txt" ] && fail "$name: wrote to standard error: $(head -c 400 "$tmp/err.txt")"
}
# A machine busy beyond this load (other jobs, a host that takes the virtual
# CPUs away) can starve the server itself: a failed trip is tried once more.
loaded_trip() {
    recorded loaded "$tmp/loaded.wav" "$tiralo" "$tune"
    check_tones loaded "$tmp/loaded.wav" "$hz" 128
}
# 15 notes of 500 ms on the square lead, each followed by 500 ms of rest.
synth_trip() {
    local report
    recorded "synth loaded" "$tmp/synth.wav" env "${card[@]}" "$tiralo" "I080Z40$(printf 'C3_3E3_3G3_3%.0s' {1..5})"
    report=$("$build/run_all_onsets" "$tmp/synth.wav" | awk '
        { t[NR] = $1 }
        END {
            for (i = 2; i <= NR; i++) { d = t[i] - t[i - 1] - 1000; e[i - 1] = d < 0 ? -d : d }
            n = NR - 1
            for (i = 2; i <= n; i++) { x = e[i]; for (j = i - 1; j > 0 && e[j] > x; j--) e[j + 1] = e[j]; e[j + 1] = x }
            if (NR < 10) printf "only %d note starts", NR
            else if (e[int((n + 1) / 2)] > 10) printf "median start-to-start error %.2f ms over %d notes", e[int((n + 1) / 2)], NR
        }')
    [ -z "$report" ] || fail "synth loaded: $report"
}
# The stream starts with the first note, 1000 ms into the play: were its
# clock counted from the open, that note would be placed a second late. (A
# stream that runs dry at its start on this server splits a note; a start
# within 700 ms of the one before is a piece of that note.)
waiting_trip() {
    local report
    recorded "synth after a rest" "$tmp/rest.wav" env "${card[@]}" "$tiralo" "I080Z40_3_3C3_3E3_3G3_3"
    report=$("$build/run_all_onsets" "$tmp/rest.wav" | awk '
        NR == 1 || $1 - t[n] > 700 { t[++n] = $1 }
        END {
            if (n != 3) { printf "%d note starts, not 3", n; exit }
            for (i = 2; i <= n; i++) if (t[i] - t[i - 1] < 900 || t[i] - t[i - 1] > 1100)
                printf "note %d starts %.1f ms after note %d, not 1000 ms ", i, t[i] - t[i - 1], i - 1
        }')
    [ -z "$report" ] || fail "synth after a rest: $report"
}
twice waiting_trip
# A stream that never played has nothing to wait for at the end (a close
# that waited for it would give up only after half a second).
noteless_trip() {
    local start elapsed code
    start=$(date +%s%N)
    env "${card[@]}" "$tiralo" "I080Z40_3_3" </dev/null >/dev/null 2>"$tmp/err.txt"
    code=$?
    elapsed=$((($(date +%s%N) - start) / 1000000))
    [ "$code" -eq 0 ] || fail "synth without a note: exit code $code"
    [ -s "$tmp/err.txt" ] && fail "synth without a note: wrote to standard error: $(head -c 400 "$tmp/err.txt")"
    [ "$elapsed" -lt 1400 ] || fail "synth without a note: took $elapsed ms for a play of 1000 ms"
}
twice noteless_trip

stress-ng --cpu 2 --quiet &
stressor=$!
sleep 1
twice loaded_trip
twice synth_trip
stop_stress

# stalled NAME WHEN ENV...: G3EGEGE (768 ms of sound) with the server stopped
# WHEN seconds into the run ("before": from the start); the run ends with 0,
# silently, within the tune plus the limits on waiting for the server (half a
# second to answer at the start, half a second to play out at the end) and
# room for a slow machine. Without those limits it waited until the server
# went on.
stalled() {
    local name=$1 when=$2 start elapsed code stopper=
    shift 2
    if [ "$when" = before ]; then
        kill -STOP "$server_pid"
    else
        (sleep "$when"; kill -STOP "$server_pid") &
        stopper=$!
    fi
    start=$(date +%s%N)
    timeout 30 env "$@" "$tiralo" G3EGEGE </dev/null >/dev/null 2>"$tmp/err.txt"
    code=$?
    elapsed=$((($(date +%s%N) - start) / 1000000))
    [ -n "$stopper" ] && wait "$stopper"
    kill -CONT "$server_pid"
    [ "$code" -eq 0 ] || fail "$name: exit code $code after $elapsed ms"
    [ -s "$tmp/err.txt" ] && fail "$name: wrote to standard error: $(head -c 400 "$tmp/err.txt")"
    { [ "$elapsed" -ge 768 ] && [ "$elapsed" -lt 3500 ]; } || fail "$name: took $elapsed ms, not 768 to 3500"
    sleep 0.3
}
stalled speaker-stalled-before before TIRALO_AUDIO=
stalled speaker-stalled-during 0.4 TIRALO_AUDIO=
stalled synth-stalled-before before "${card[@]}"
stalled synth-stalled-during 0.6 "${card[@]}"

finish server_stress_test
