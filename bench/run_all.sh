#!/usr/bin/env bash
# All benchmarks, and one table with the tools people use side by side:
#   run_all.sh BUILD_DIR [RUNS]     (RUNS per timing figure, 5, and three
#                                    times as many rounds of first sound;
#                                    needs sox, pulseaudio, fluidsynth, tmux,
#                                    strace, /usr/bin/time, stress-ng, c++;
#                                    about 12 minutes)
# Sound goes through a private sound server (tests/e2e/sound_server.sh);
# first sound is taken from a recording of its sink: the wall time of the
# recording's last sample is the moment the recorder is stopped, so each
# figure includes the server's latency, the same for every tool. The detailed
# output of the other bench scripts comes first, the table last.
set -u
build=$(cd "${1:?usage: run_all.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
font=/usr/share/sounds/sf2/TimGM6mb.sf2
# shellcheck source=../tests/e2e/e2e_lib.sh
. "$here/../tests/e2e/e2e_lib.sh"
for tool in sox play pulseaudio fluidsynth tmux strace /usr/bin/time stress-ng; do
    command -v "$tool" >/dev/null || { echo "run_all: $tool is not installed" >&2; exit 1; }
done
for tool in wav_tones run_all_onsets; do
    [ -x "$build/$tool" ] || { echo "run_all: $build/$tool is not built" >&2; exit 1; }
done
card=(SOUND="$build/sound" MIDI="SYNTH:1 MAP:E MODE:0" BLASTER="A220 I5 D1 H5 T6")
unset SOUND MIDI BLASTER TIRALO_AUDIO

echo "######## bench/speaker_timing.sh"
bash "$here/speaker_timing.sh" "$build" | tee "$tmp/speaker_timing.txt"
echo
echo "######## bench/driver_start.sh"
bash "$here/driver_start.sh" "$build" "$runs" | tee "$tmp/driver_start.txt"
echo

start_sound_server ||
    { echo "run_all: no sound server" >&2; exit 1; }
export TIRALO_AUDIO=

# A small MIDI file: one quarter note of middle C at 120 BPM (500 ms), program 16.
small_mid=$tmp/small.mid
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\25\0\300\20\0\220\74\177\140\200\74\177\0\377\57\0' >"$small_mid"
cp "$here/../midi/images/song09.mid" "$tmp/song09.mid"

# first_sound LABEL COMMAND...: runs COMMAND once while the sink is recorded;
# adds a line to LABEL's times: ms from start to the first sample, total ms.
first_sound() {
    local label=$1 start end stop kept
    shift
    recorder=$("$server" record "$tmp/rec.wav")
    sleep 0.4
    start=$(date +%s%N)
    "$@" </dev/null >/dev/null 2>&1
    end=$(date +%s%N)
    sleep 0.4
    stop=$(date +%s%N)
    kill -INT "$recorder"
    while kill -0 "$recorder" 2>/dev/null; do sleep 0.02; done
    recorder=
    sox "$tmp/rec.wav" "$tmp/trimmed.wav" silence 1 1 1%
    kept=$(soxi -s "$tmp/trimmed.wav")
    awk -v k="$kept" -v s="$start" -v e="$end" -v t="$stop" \
        'BEGIN { printf "%.1f %.1f\n", (t - s) / 1e6 - k / 48, (e - s) / 1e6 }' >>"$tmp/$label.times"
}
# median COLUMN LABEL
median() { sort -n -k"$1","$1" "$tmp/$2.times" | awk -v c="$1" '{ v[NR] = $c } END { printf "%.1f", v[int((NR + 1) / 2)] }'; }
eight() { local n; for n in G3 E3 G3 E3 G3 E3 G3 E3; do "$@" "$n"; done; }
sox_note() { case $1 in G3) play -q -n synth 0.128 square 392 ;; E3) play -q -n synth 0.128 square 329 ;; esac; }
sox_tune=(play -q -n synth 0.128 square 392)
for f in 329 392 329 392 329 392; do sox_tune+=(: synth 0.128 square "$f"); done

# Each round runs every command once, so that a machine whose load changes
# over the minutes this takes weighs on TIRALO and its peer alike. A start
# spreads over tens of milliseconds from one run to the next on a busy
# machine, so these figures take three rounds for each run of the others.
rounds=$((3 * runs))
echo "######## first sound and total time through the sound server ($rounds runs each)"
for ((round = 0; round < rounds; round++)); do
    first_sound tiralo "$build/tiralo" G3EGEGE
    first_sound sox "${sox_tune[@]}"
    first_sound tiralo8 eight "$build/tiralo"
    first_sound sox8 eight sox_note
    first_sound synth env "${card[@]}" "$build/tiralo" Z20C2  # the same 500 ms middle C
    # Started through env as TIRALO is, so that both pay for the same exec.
    first_sound fluidsynth env "${card[@]}" fluidsynth -ni -q -a pulseaudio "$font" "$small_mid"
done
for l in tiralo sox tiralo8 sox8 synth fluidsynth; do echo "$l: $(sort -n "$tmp/$l.times" | tr '\n' ' ')"; done

echo
# record WAV COMMAND...: COMMAND's sound, recorded from the sink.
record() {
    local wav=$1
    shift
    recorder=$("$server" record "$wav")
    sleep 0.4
    "$@" </dev/null >/dev/null 2>&1
    sleep 0.6
    kill -INT "$recorder"
    while kill -0 "$recorder" 2>/dev/null; do sleep 0.02; done
    recorder=
}
# onsets WAV: the synthesizer's note starts, meant to be 1000 ms apart.
onsets() {
    "$build/run_all_onsets" "$1" | awk '
        { t[NR] = $1 }
        END {
            for (i = 2; i <= NR; i++) { d = t[i] - t[i - 1] - 1000; if (d < 0) d = -d; e[i - 1] = d }
            n = NR - 1
            for (i = 2; i <= n; i++) { x = e[i]; for (j = i - 1; j > 0 && e[j] > x; j--) e[j + 1] = e[j]; e[j + 1] = x }
            printf "%d notes, start-to-start error: median %.2f ms, worst %.2f ms, drift %.4f %%\n",
                   NR, e[int((n + 1) / 2)], e[n], (t[NR] - t[1] - n * 1000) * 100 / (n * 1000)
        }'
}
# tones WAV: "worst-error-ms tones-off-by-more-than-1-ms gaps" of 64 tones of 128 ms.
tones() {
    "$build/wav_tones" "$1" | awk '
        { l[NR] = $2; h[NR] = $3 }
        END {
            first = h[1] == 0 ? 2 : 1; last = h[NR] == 0 ? NR - 1 : NR
            for (i = first; i <= last; i++) {
                if (h[i] == 0) { gaps++; continue }
                d = l[i] - 128; if (d < 0) d = -d; if (d > w) w = d; if (d > 1) off++
            }
            printf "%.2f %d %d\n", w, off, gaps
        }'
}

echo "######## synthesizer note starts over a 60 s tune (sound server)"
# 60 s: eighth notes of 500 ms with a rest of 500 ms after each, on the
# square lead (program 80).
synth_tune="I080Z40$(printf 'C3_3E3_3G3_3%.0s' $(seq 1 20))"
record "$tmp/synth.wav" env "${card[@]}" /usr/bin/time -f "%e %U %S %M" -o "$tmp/synth.time" "$build/tiralo" "$synth_tune"
onsets "$tmp/synth.wav" | tee "$tmp/synth_onsets.txt"

echo
echo "######## under load: stress-ng --cpu 2 keeps both cores busy (sound server)"
# 64 eighth notes of 128 ms, C to H over and over, from TIRALO and from SoX;
# 16 s of the synthesizer's note starts.
load_tune="C3$(printf 'DEFGAHC%.0s' {1..9})"
sox_load=(play -q -n synth 0.128 square 261)
for ((i = 1; i < 64; i++)); do
    sox_load+=(: synth 0.128 square "$(echo 293 329 349 392 440 493 261 | cut -d' ' -f$(((i - 1) % 7 + 1)))")
done
stress-ng --cpu 2 --quiet &
stressor=$!
sleep 1
for ((i = 0; i < runs; i++)); do
    record "$tmp/loaded.wav" "$build/tiralo" "$load_tune"
    tones "$tmp/loaded.wav" >>"$tmp/loaded_tiralo.txt"
    record "$tmp/loaded.wav" "${sox_load[@]}"
    tones "$tmp/loaded.wav" >>"$tmp/loaded_sox.txt"
done
record "$tmp/synth_loaded.wav" env "${card[@]}" "$build/tiralo" "I080Z40$(printf 'C3_3E3_3G3_3%.0s' $(seq 1 5))"
kill "$stressor"
wait "$stressor" 2>/dev/null
onsets "$tmp/synth_loaded.wav" | tee "$tmp/synth_loaded_onsets.txt"
for l in tiralo sox; do echo "$l, per run (worst tone error ms, tones off by > 1 ms, gaps): $(tr '\n' ',' <"$tmp/loaded_$l.txt")"; done
# loaded_row TOOL: "worst error over all runs / runs with a fault".
loaded_row() { awk '{ if ($1 > w) w = $1; if ($2 + $3 > 0) bad++ } END { printf "%.2f / %d of %d", w, bad, NR }' "$tmp/loaded_$1.txt"; }

echo "######## CPU and peak memory"
# cpu_of PID SECONDS: % of one core the process used over SECONDS.
cpu_of() {
    local hz a b
    hz=$(getconf CLK_TCK)
    a=$(awk '{ print $14 + $15 }' "/proc/$1/stat")
    sleep "$2"
    b=$(awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null) || { echo "n/a"; return; }
    awk -v a="$a" -v b="$b" -v hz="$hz" -v s="$2" 'BEGIN { printf "%.2f", (b - a) * 100 / hz / s }'
}
peak_of() { awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
# The speaker and the synthesizer playing a 20 s tune; the listing waiting
# at its page prompt on a terminal; an embedded song against fluidsynth.
tune20="Z40$(printf 'CDEFGAH_%.0s' {1..5})"
/usr/bin/time -f "%e %U %S %M" -o "$tmp/speaker.cpu" "$build/tiralo" "$tune20" </dev/null >/dev/null 2>&1
env "${card[@]}" /usr/bin/time -f "%e %U %S %M" -o "$tmp/synth.cpu" "$build/tiralo" "I080$tune20" </dev/null >/dev/null 2>&1
row_of() { awk '{ printf "%.2f %.1f", ($2 + $3) * 100 / $1, $4 / 1024 }' "$1"; }
read -r speaker_cpu speaker_mb < <(row_of "$tmp/speaker.cpu")
read -r synth_cpu synth_mb < <(row_of "$tmp/synth.cpu")
tmux -S "$tmp/tmux.sock" -f /dev/null new-session -d -x 80 -y 25 \
    "sh -c 'echo \$\$ >$tmp/listing.pid; exec $build/tiralo L'"
sleep 1.5
listing_pid=$(cat "$tmp/listing.pid")
listing_cpu=$(cpu_of "$listing_pid" 10)
listing_mb=$(peak_of "$listing_pid")
tmux -S "$tmp/tmux.sock" kill-server
env "${card[@]}" "$build/tiralo" 'swinging safari' </dev/null >/dev/null 2>&1 &
song_pid=$!
sleep 2
song_cpu=$(cpu_of "$song_pid" 15)
song_mb=$(peak_of "$song_pid")
kill -TERM "$song_pid"; wait "$song_pid" 2>/dev/null
fluidsynth -ni -q -a pulseaudio "$font" "$tmp/song09.mid" </dev/null >/dev/null 2>&1 &
fluid_pid=$!
sleep 2
fluid_cpu=$(cpu_of "$fluid_pid" 15)
fluid_mb=$(peak_of "$fluid_pid")
kill -TERM "$fluid_pid"; wait "$fluid_pid" 2>/dev/null
echo "speaker tune $speaker_cpu % $speaker_mb MB; synth tune $synth_cpu % $synth_mb MB; listing $listing_cpu % $listing_mb MB;"
echo "embedded song $song_cpu % $song_mb MB; fluidsynth -ni song09.mid $fluid_cpu % $fluid_mb MB"

# --- The table -------------------------------------------------------------
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 == 0 || a == "n/a" || b == "n/a") print "-"; else printf "%.2f", a / b }'; }
line() { printf "%-44s %12s %12s %8s   %s\n" "$@"; }
# The rows of speaker_timing.sh's length table end in five numbers.
speaker_lengths=$(awk '/^sound server/ && NF == 9 { print }' "$tmp/speaker_timing.txt")
wav_lengths=$(awk '/^WAV file/ && NF == 7 { print }' "$tmp/speaker_timing.txt")
field() { echo "$1" | awk -v n="$2" '{ print $(NF - 5 + n) }'; }
echo
echo "######## TIRALO against its peers (median of $runs runs, $rounds for first sound and total time; ratio = TIRALO / peer)"
line "figure" "TIRALO" "peer" "ratio" "peer / goal"
line "first sound, G3EGEGE (ms)" "$(median 1 tiralo)" "$(median 1 sox)" "$(ratio "$(median 1 tiralo)" "$(median 1 sox)")" "SoX play; goal <= 30"
line "total time, G3EGEGE (ms)" "$(median 2 tiralo)" "$(median 2 sox)" "$(ratio "$(median 2 tiralo)" "$(median 2 sox)")" "SoX play; 6 x 128 = 768 of sound"
line "first sound, 8 one-note calls (ms)" "$(median 1 tiralo8)" "$(median 1 sox8)" "$(ratio "$(median 1 tiralo8)" "$(median 1 sox8)")" "SoX play x 8"
line "total time, 8 one-note calls (ms)" "$(median 2 tiralo8)" "$(median 2 sox8)" "$(ratio "$(median 2 tiralo8)" "$(median 2 sox8)")" "SoX play x 8; 8 x 128 = 1024 of sound"
line "synthesizer first sound, one note (ms)" "$(median 1 synth)" "$(median 1 fluidsynth)" "$(ratio "$(median 1 synth)" "$(median 1 fluidsynth)")" "fluidsynth -ni, same SoundFont; goal <= 150"
line "synthesizer total, one note (ms)" "$(median 2 synth)" "$(median 2 fluidsynth)" "$(ratio "$(median 2 synth)" "$(median 2 fluidsynth)")" "fluidsynth -ni small.mid"
line "driver launch to ready, median (ms)" "$(awk '$1 == "device-pulseaudio" { print $2 }' "$tmp/driver_start.txt")" "" "" "driver_start.sh; goal <= 150"
line "speaker tone length worst err (ms), server" "$(field "$speaker_lengths" 2)" "" "" "goal <= 1"
line "speaker gaps (count / longest ms), server" "$(field "$speaker_lengths" 3) / $(field "$speaker_lengths" 4)" "" "" "goal <= 1"
line "speaker tempo drift over 60 s (%), server" "$(field "$speaker_lengths" 5)" "" "" ""
line "speaker tone length worst err (ms), WAV" "$(field "$wav_lengths" 2)" "" "" "goal <= 1"
line "synth note start err median/worst (ms)" "$(awk '{ print $6 "/" $9 }' "$tmp/synth_onsets.txt")" "" "" "64-frame step = 1.45 ms"
line "synth tempo drift over 60 s (%)" "$(awk '{ print $12 }' "$tmp/synth_onsets.txt")" "" "" ""
line "loaded: 64 tones worst err (ms) / faulty runs" "$(loaded_row tiralo)" "$(loaded_row sox)" "" "SoX play; goal <= 1, no gaps"
line "loaded: synth note start err median/worst (ms)" "$(awk '{ print $6 "/" $9 }' "$tmp/synth_loaded_onsets.txt")" "" "" "goal median <= 2"
line "CPU, speaker tune playing (% core)" "$speaker_cpu" "" "" "goal <= 2"
line "CPU, synthesizer tune playing (% core)" "$synth_cpu" "" "" "goal <= 2"
line "CPU, listing waiting at its prompt (% core)" "$listing_cpu" "" "" "goal <= 1"
line "CPU, embedded song 9 playing (% core)" "$song_cpu" "$fluid_cpu" "$(ratio "$song_cpu" "$fluid_cpu")" "fluidsynth -ni song09.mid"
line "peak memory, speaker (MB)" "$speaker_mb" "" "" ""
line "peak memory, synthesizer notation (MB)" "$synth_mb" "" "" ""
line "peak memory, embedded song (MB)" "$song_mb" "$fluid_mb" "$(ratio "$song_mb" "$fluid_mb")" "fluidsynth -ni song09.mid"
line "peak memory, listing (MB)" "$listing_mb" "" "" ""
