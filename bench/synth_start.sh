#!/usr/bin/env bash
# Start-up of the synthesizer voice in the real program, card set up as in the
# README:
#   synth_start.sh BUILD_DIR [RUNS]     (BUILD_DIR/tiralo, BUILD_DIR/sound/DRV/CTMIDI.DRV;
#                                        needs strace, /usr/bin/time; pulseaudio for
#                                        the sound-server row)
# Each row runs RUNS times (7) and reports the median and worst of:
# - ready (under strace): from the program's execve to its first note handed
#   over (the main thread's first wait of 100 ms or more: the first note's
#   DelayMs), which includes loading the driver and the SoundFont, init,
#   function 5 and the program change; target under 150 ms;
# - first sound (under strace): from the execve to the first sounding sample
#   of the WAV file (the file's creation stamped by strace, plus the silence
#   before the first sound); for an embedded song this is the command to its
#   first note, target under 200 ms;
# - untraced extra: the wall time of the same run without strace, less the
#   tune's 768 ms: start-up and shut-down together, free of strace's cost;
# - peak resident memory of tiralo; target under 40 MB.
set -u
export LC_ALL=C
build=$(cd "${1:?usage: synth_start.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-7}
tiralo=$build/tiralo
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../tests/e2e/e2e_lib.sh
. "$here/../tests/e2e/e2e_lib.sh"
for f in "$tiralo" "$build/sound/DRV/CTMIDI.DRV"; do [ -f "$f" ] || { echo "no $f" >&2; exit 1; }; done
for t in strace /usr/bin/time; do command -v "$t" >/dev/null || { echo "needs $t" >&2; exit 1; }; done

card=(SOUND="$build/sound" MIDI="SYNTH:1 MAP:E MODE:0" BLASTER="A220 I5 D1 H5 T6")

# ready_ms TRACE: tiralo's execve to the start of its main thread's first wait
# that lasted 100 ms or more; "-" when there is none.
ready_ms() {
    awk -v tiralo="$tiralo" '
        !main && index($0, "execve(\"" tiralo "\"") { main = $1; start = $2; next }
        !main || $1 != main || !/clock_nanosleep/ { next }
        /resumed>/ { if (pending && match($0, /<[0-9.]+>$/) && substr($0, RSTART + 1, RLENGTH - 2) >= 0.1) found = at; pending = 0 }
        !/resumed>/ { at = $2; pending = /unfinished/ ? 1 : 0
                      if (!pending && match($0, /<[0-9.]+>$/) && substr($0, RSTART + 1, RLENGTH - 2) >= 0.1) found = at }
        found { printf "%.1f\n", (found - start) * 1000; exit }
        END { if (!found) print "-" }' "$1"
}

# first_sound_ms TRACE WAV: execve to the WAV's first sample above 1% of full
# scale (FluidSynth's dither alone stays far below); "-" when none.
first_sound_ms() {
    local opened first
    opened=$(awk -v wav="$2" -v tiralo="$tiralo" '
        !start && index($0, "execve(\"" tiralo "\"") { start = $2 }
        start && index($0, "openat(AT_FDCWD, \"" wav "\"") { printf "%.3f", ($2 - start) * 1000; exit }' "$1")
    [ "$(dd if="$2" bs=1 skip=36 count=4 2>/dev/null)" = data ] || { echo -; return; }
    first=$(od -An -v -td2 -w2 -j44 -N441000 "$2" | awk '$1 > 327 || $1 < -327 { print NR - 1; exit }')
    if [ -n "$opened" ] && [ -n "$first" ]; then awk -v o="$opened" -v f="$first" 'BEGIN { printf "%.1f\n", o + f * 1000 / 44100 }'; else echo -; fi
}

# median_worst FILE COLUMN: "median worst" of a column, "- -" when it holds no numbers.
median_worst() {
    awk -v c="$2" '$c != "-" { print $c }' "$1" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR) printf "%7.1f %7.1f", v[int((NR + 1) / 2)], v[NR]; else printf "%7s %7s", "-", "-" }'
}

# row LABEL KEY_AFTER ENV... -- ARGS: RUNS runs of tiralo ARGS with ENV, each
# once under strace and once without; with KEY_AFTER not "-", a key reaches it
# through a pipe after that many seconds.
row() {
    local label=$1 key=$2 out=$tmp/row.txt wav i start wall
    shift 2
    local vars=()
    while [ "$1" != -- ]; do vars+=("$1"); shift; done
    shift
    : >"$out"
    for i in $(seq 1 "$runs"); do
        wav=$tmp/run$i.wav
        rm -f "$wav"
        local base=(env -u SOUND -u MIDI -u BLASTER -u TIRALO_AUDIO "${vars[@]/@WAV@/$wav}")
        local traced=(strace -f --seccomp-bpf -ttt -T -o "$tmp/trace" -e 'trace=execve,openat,clock_nanosleep'
                      /usr/bin/time -f %M -o "$tmp/rss" "$tiralo" "$@")
        if [ "$key" = - ]; then
            "${base[@]}" "${traced[@]}" </dev/null >/dev/null 2>&1
            start=$(date +%s%N)
            "${base[@]}" "$tiralo" "$@" </dev/null >/dev/null 2>&1
            wall=$((($(date +%s%N) - start) / 1000000 - tune_ms))
        else
            (sleep "$key"; printf x) | "${base[@]}" "${traced[@]}" >/dev/null 2>&1
            wall=-
        fi
        printf "%s %s %s %s\n" "$(ready_ms "$tmp/trace")" \
            "$([ -f "$wav" ] && first_sound_ms "$tmp/trace" "$wav" || echo -)" \
            "$(awk '{ printf "%.1f", $1 / 1024 }' "$tmp/rss")" "$wall" >>"$out"
    done
    printf "%-36s %s   %s   %s   %s\n" "$label" "$(median_worst "$out" 1)" "$(median_worst "$out" 2)" \
        "$(median_worst "$out" 4)" "$(median_worst "$out" 3)"
}

printf "%-36s %15s   %15s   %15s   %15s\n" "" "ready ms" "first sound ms" "untraced extra" "peak RSS MB"
printf "%-36s %7s %7s   %7s %7s   %7s %7s   %7s %7s\n" "case ($runs runs)" median worst median worst median worst median worst
tune=XHC2E2G2
tune_ms=768
row "speaker voice (no card), none" - TIRALO_AUDIO=none -- "$tune"
row "synthesizer, none" - "${card[@]}" TIRALO_AUDIO=none -- "$tune"
row "synthesizer, wav" - "${card[@]}" TIRALO_AUDIO=wav:@WAV@ -- "$tune"
# The default device when no sound server answers: SDL falls through to ALSA's
# plugins, as on a machine without sound (CI).
row "synthesizer, device, no server" - "${card[@]}" PULSE_SERVER="unix:$tmp/no-server" -- "$tune"
if [ -x "$server" ] && command -v pulseaudio >/dev/null; then
    if start_sound_server; then
        row "synthesizer, device, sound server" - "${card[@]}" PULSE_SERVER="$PULSE_SERVER" -- "$tune"
    fi
fi
row "song limelight, wav (key after 1 s)" 1 "${card[@]}" TIRALO_AUDIO=wav:@WAV@ -- limelight
row "song an, wav (key after 1 s)" 1 "${card[@]}" TIRALO_AUDIO=wav:@WAV@ -- an
