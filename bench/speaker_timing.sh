#!/usr/bin/env bash
# Speaker voice timing of the real program:
#   speaker_timing.sh BUILD_DIR     (BUILD_DIR/tiralo, BUILD_DIR/wav_tones;
#                                    needs sox, strace, /usr/bin/time)
# - tone and rest lengths, gaps and drift over a 60-second tune, from its WAV
#   file and from a recording of a real sound server;
# - time from the process start to the first sounding sample (strace stamps
#   the start and the WAV file's creation, the file gives the silence before
#   the first tone);
# - wall time of a run that plays nothing (tiralo Q);
# - CPU use while playing and peak memory.
set -u
export LC_ALL=C
build=$(cd "${1:?usage: speaker_timing.sh BUILD_DIR}" && pwd)
tiralo=$build/tiralo
tones=$build/wav_tones
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../tests/e2e/e2e_lib.sh
. "$here/../tests/e2e/e2e_lib.sh"

# 60 s: a whole note of 4000 ms, eighth notes of 500 ms, 15 rounds of seven
# notes and a rest.
tune="Z40C3$(printf 'DEFGAH_C%.0s' $(seq 1 15))"
symbols=120
symbol_ms=500

# lengths FILE LABEL: one table row from the segments between the first tone
# and the end of the last symbol.
lengths() {
    "$tones" "$1" | awk -v label="$2" -v n="$symbols" -v ms="$symbol_ms" '
        { s[NR] = $1; l[NR] = $2; f[NR] = $3 }
        END {
            first = 1; while (first <= NR && f[first] == 0) first++
            k = 0; worst = 0; gaps = 0; biggap = 0
            for (i = first; i <= NR && k < n; i++) {
                # A rest is a symbol of its own; a silence shorter than it is a gap.
                if (f[i] == 0 && l[i] < ms / 2) { gaps++; if (l[i] > biggap) biggap = l[i]; continue }
                k++; d = l[i] - ms; if (d < 0) d = -d; if (d > worst) worst = d
                end = s[i] + l[i]
            }
            total = end - s[first]
            printf "%-28s %9d %12.3f %10d %10.3f %12.4f\n", label, k, worst, gaps, biggap, (total - n * ms) * 100 / (n * ms)
        }'
}

echo "== tone lengths over a ${symbols}-symbol, $((symbols * symbol_ms / 1000)) s tune"
printf "%-28s %9s %12s %10s %10s %12s\n" source symbols "worst err ms" gaps "gap ms" "drift %"
TIRALO_AUDIO="wav:$tmp/tune.wav" /usr/bin/time -f "%e %U %S %M" -o "$tmp/wav.time" \
    "$tiralo" "$tune" </dev/null >/dev/null 2>&1
lengths "$tmp/tune.wav" "WAV file"

have_server=0
if start_sound_server; then
    have_server=1
    recorder=$("$server" record "$tmp/recorded.wav")
    sleep 0.3
    env -u TIRALO_AUDIO /usr/bin/time -f "%e %U %S %M" -o "$tmp/server.time" \
        "$tiralo" "$tune" </dev/null >/dev/null 2>&1
    sleep 0.3
    kill -INT "$recorder"
    while kill -0 "$recorder" 2>/dev/null; do sleep 0.05; done
    recorder=
    lengths "$tmp/recorded.wav" "sound server (native libpulse)"
else
    echo "(no sound server: pulseaudio missing?)"
fi

echo
echo "== time to first sample (WAV), 10 runs"
for i in $(seq 1 10); do
    rm -f "$tmp/first.wav"
    TIRALO_AUDIO="wav:$tmp/first.wav" strace --seccomp-bpf -f -ttt -e trace=execve,openat -o "$tmp/strace.txt" \
        "$tiralo" CDE </dev/null >/dev/null 2>&1
    started=$(awk '/execve\(/ { print $2; exit }' "$tmp/strace.txt")
    opened=$(awk -v f="$tmp/first.wav" 'index($0, f) && /openat/ { print $2; exit }' "$tmp/strace.txt")
    lead=$("$tones" "$tmp/first.wav" | awk '$3 > 0 { print $1; exit }')
    awk -v a="$started" -v b="$opened" -v l="$lead" \
        'BEGIN { printf "%.3f %.3f %.3f\n", (b - a) * 1000, l, (b - a) * 1000 + l }'
done | sort -n -k3 | awk '
    { open[NR] = $1; lead[NR] = $2; total[NR] = $3 }
    END { m = int((NR + 1) / 2)
          printf "%-28s median %.1f ms, worst %.1f ms (start to WAV open %.1f ms + lead %.1f ms)\n",
                 "first sample due", total[m], total[NR], open[m], lead[m] }'

echo
echo "== tiralo Q (plays nothing), 20 runs; /bin/true in the same harness for scale"
# $EPOCHREALTIME needs no process of its own; the subshell's fork is in both.
wall_ms() {
    local a b
    for i in $(seq 1 20); do
        a=$EPOCHREALTIME
        (unset TIRALO_AUDIO; exec "$@" </dev/null >/dev/null 2>&1)
        b=$EPOCHREALTIME
        echo "$a $b"
    done | awk '{ print ($2 - $1) * 1000 }' | sort -n |
        awk -v label="$(basename "$1") ${2:-}" '{ t[NR] = $1 } END { printf "%-28s median %.2f ms, worst %.2f ms\n", label, t[int((NR + 1) / 2)], t[NR] }'
}
wall_ms "$tiralo" Q
wall_ms /bin/true

echo
echo "== resources while playing the 60 s tune"
printf "%-28s %10s %10s %14s\n" output "wall s" "CPU %" "peak RSS MB"
row() { awk -v label="$1" '{ printf "%-28s %10.2f %10.2f %14.1f\n", label, $1, ($2 + $3) * 100 / $1, $4 / 1024 }' "$2"; }
row "WAV file" "$tmp/wav.time"
[ "$have_server" -eq 1 ] && row "sound server (native libpulse)" "$tmp/server.time"
exit 0
