#!/usr/bin/env bash
# Start-up of the project's MIDI driver, as the program starts it:
#   driver_start.sh BUILD_DIR [RUNS]     (BUILD_DIR/sound/DRV/CTMIDI.DRV;
#                                         needs BUILD_DIR/driver_start, /usr/bin/time)
# For each sound output (TIRALO_AUDIO=none, the default device with no sound
# server to answer, and a device on a private sound server when pulseaudio is
# installed) it runs a small loader RUNS times (10)
# and reports the median and worst of:
# - launch to ready: from just before the process starts to init done
#   (dlopen, version, BLASTER, MIDI, init with the SoundFont, function 5);
# - dlopen alone and init alone;
# - peak resident memory of the whole process (a 200 ms note included).
# Targets: launch to ready under 150 ms, peak memory under 40 MB.
set -u
build=$(cd "${1:?usage: driver_start.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-10}
driver=$build/sound/DRV/CTMIDI.DRV
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../tests/e2e/e2e_lib.sh
. "$here/../tests/e2e/e2e_lib.sh"

[ -f "$driver" ] || { echo "no driver at $driver" >&2; exit 1; }
[ -x "$build/driver_start" ] || { echo "no $build/driver_start" >&2; exit 1; }

# median_max COLUMN FILE: "median worst" of one column.
median_max() {
    sort -g -k"$1","$1" "$2" | awk -v c="$1" '{ v[NR] = $c } END { printf "%8.1f %8.1f", v[int((NR + 1) / 2)], v[NR] }'
}

measure() {
    local label=$1 out=$tmp/$1.txt
    : >"$out"
    for _ in $(seq 1 "$runs"); do
        LAUNCH_NS=$(date +%s%N) /usr/bin/time -f "%M" -o "$tmp/rss" "$build/driver_start" "$driver" >"$tmp/line" || exit 1
        # launch_to_ready  dlopen  init  peak_MB
        awk -v rss="$(cat "$tmp/rss")" '{ printf "%s %s %s %.1f\n", $3, $2 - $1, $4, rss / 1024 }' "$tmp/line" >>"$out"
    done
    printf "%-22s %s   %s   %s   %s\n" "$label" "$(median_max 1 "$out")" "$(median_max 2 "$out")" \
        "$(median_max 3 "$out")" "$(median_max 4 "$out")"
}

printf "%-22s %17s   %17s   %17s   %17s\n" "" "launch→ready ms" "dlopen ms" "init ms" "peak RSS MB"
printf "%-22s %8s %8s   %8s %8s   %8s %8s   %8s %8s\n" "output" median worst median worst median worst median worst
TIRALO_AUDIO=none measure none
# The default device when no sound server answers (SDL falls through to ALSA):
# a machine without sound, as in CI.
PULSE_SERVER=unix:$tmp/no-server TIRALO_AUDIO='' measure device-unreachable
if [ -x "$server" ] && command -v pulseaudio >/dev/null; then
    if start_sound_server; then
        TIRALO_AUDIO='' measure device-pulseaudio
    fi
fi
