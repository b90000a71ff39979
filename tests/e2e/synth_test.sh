#!/usr/bin/env bash
# The synthesizer voice and the embedded MIDI songs of the real program, end to
# end, through the project's own driver (FluidSynth with Debian's TimGM6mb):
# what reaches a WAV file, the instrument command (and the MIDI clause's file
# of it), every way of falling back to the speaker, an embedded song stopped by
# a key, and the driver loaded and unloaded under valgrind.
#   synth_test.sh BUILD_DIR   (needs BUILD_DIR/tiralo, BUILD_DIR/sound/DRV/CTMIDI.DRV,
#                              BUILD_DIR/synth_wav, valgrind)
set -u
build=$(cd "${1:?usage: synth_test.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
tiralo=$build/tiralo
driver=$build/sound/DRV/CTMIDI.DRV
analyser=$build/synth_wav
# shellcheck source=e2e_lib.sh
. "$here/e2e_lib.sh"
for f in "$tiralo" "$driver" "$analyser"; do [ -f "$f" ] || { echo "FAIL: $f not built" >&2; exit 1; }; done
[ -f /usr/share/sounds/sf2/TimGM6mb.sf2 ] || { echo "FAIL: timgm6mb-soundfont is not installed" >&2; exit 1; }

# The card as the README sets it up. Runs start in an empty folder, so that no
# CTMIDI.DRV in the current directory takes part unless a case puts one there.
sound=$build/sound
midi="SYNTH:1 MAP:E MODE:0"
blaster="A220 I5 D1 H5 T6"
mkdir "$tmp/cwd"

# run NAME SOUND MIDI BLASTER AUDIO TEXT: runs tiralo TEXT with those three
# variables ("-" leaves one unset) and TIRALO_AUDIO=AUDIO, no key pressed;
# leaves $tmp/NAME.out, $tmp/NAME.err and the exit code in $code.
run() {
    local name=$1 audio=$5 text=$6 vars=(-u SOUND -u MIDI -u BLASTER -u TIRALO_AUDIO) i value
    local names=(SOUND MIDI BLASTER) values=("$2" "$3" "$4")
    for i in 0 1 2; do
        value=${values[$i]}
        [ "$value" = - ] || vars+=("${names[$i]}=$value")
    done
    (cd "$tmp/cwd" && env "${vars[@]}" TIRALO_AUDIO="$audio" "$tiralo" "$text") </dev/null \
        >"$tmp/$name.out" 2>"$tmp/$name.err"
    code=$?
}

# said NAME EXPECTED: the run exited with 0, wrote exactly EXPECTED to standard
# output and nothing to standard error.
said() {
    local name=$1 expected=$2
    [ "$code" -eq 0 ] || fail "$name: exit code $code"
    [ "$(cat "$tmp/$name.out"; echo .)" = "$expected." ] ||
        fail "$name: standard output is not the program's own text:"$'\n'"$(od -c "$tmp/$name.out" | head -8)"
    [ -s "$tmp/$name.err" ] && fail "$name: wrote to standard error: $(head -c 400 "$tmp/$name.err")"
}

# notes NAME WAV "HZ ..." CREST: the WAV holds exactly these notes, each within
# 1% of its pitch and on a grid of 256 ms: every onset, and the end of the
# last note, within a quarter of a note (64 ms) of it and half of them within
# 2 ms; and CREST (an awk condition on the peak-to-RMS ratio c) holds for
# each. The synthesizer starts a note on the 1.45 ms step after the program's
# call, and a machine may wake the program late now and then (7 to 66 ms was
# seen here on an idle virtual machine, also with real-time priority; the
# timeline then catches up with the wall clock): a note of the wrong length
# or a steady error of the timing shows, one late wake-up does not. The
# grid's origin is the median offset, so that one late note does not shift
# it. The analyser's lines stay in $tmp/NAME.notes.
notes() {
    local name=$1 wav=$2 want=$3 crest=$4 report
    [ -s "$wav" ] || { fail "$name: no WAV written"; return; }
    "$analyser" notes "$wav" >"$tmp/$name.notes" || { fail "$name: the analyser cannot read $wav"; return; }
    report=$(awk -v want="$want" '
        function median(a, n,   s, i, j, t) {
            for (i = 1; i <= n; i++) s[i] = a[i]
            for (i = 2; i <= n; i++)
                for (j = i; j > 1 && s[j - 1] > s[j]; j--) { t = s[j]; s[j] = s[j - 1]; s[j - 1] = t }
            return s[int((n + 1) / 2)]
        }
        { onset[NR] = $1; len[NR] = $2; hz[NR] = $3; c = $4
          if (!('"$crest"')) printf "note %d: peak over RMS %.2f, not '"$crest"'\n", NR, c }
        END {
            n = split(want, f, " ")
            if (NR != n) { printf "%d notes, not %d\n", NR, n; exit }
            for (i = 1; i <= n; i++) {
                d = hz[i] / f[i] - 1; if (d < 0) d = -d
                if (d > 0.01) printf "note %d is %.2f Hz, not %s\n", i, hz[i], f[i]
                offset[i] = onset[i] - 256 * (i - 1)
            }
            offset[n + 1] = onset[n] + len[n] - 256 * n  # the end of the last note
            origin = median(offset, n + 1)
            for (i = 1; i <= n + 1; i++) {
                off[i] = offset[i] - origin; if (off[i] < 0) off[i] = -off[i]
                what = i <= n ? "note " i " starts" : "the last note ends"
                if (off[i] > 64) printf "%s %.1f ms off the 256 ms grid\n", what, offset[i] - origin
            }
            if (median(off, n + 1) > 2) printf "the onsets are a median %.1f ms off the 256 ms grid\n", median(off, n + 1)
        }' "$tmp/$name.notes")
    [ -n "$report" ] &&
        fail "$name:"$'\n'"$report"$'\n'"notes (onset ms, length ms, Hz, crest, harmonics 1-8):"$'\n'"$(cat "$tmp/$name.notes")"
}

# distance A B: the mean difference of the notes' harmonic profiles (0 same, up to 2).
distance() {
    paste -d' ' "$tmp/$1.notes" "$tmp/$2.notes" |
        awk '{ for (k = 5; k <= 12; k++) { d = $k - $(k + 12); s += d < 0 ? -d : d } }
             END { printf "%.3f", NR ? s / NR : 2 }'
}

# median_voices: the median voice count of the sounding windows of the
# analyser's "voices" lines on standard input (0 when none sounds).
median_voices() {
    awk '$3 > 0 { print $3 }' | sort -n | awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : 0 }'
}

# A tune no embedded title catches: its folded text, blank appended, occurs in
# none of the 18 titles, and none of them occurs in it. The title and the
# lyrics are the program's own texts, the same in both voices.
tune='"SCALE"XHC2<do>E2<mi>G2<so>C2E2G2'
tune_text=$'\n"SCALE"\ndo mi so '
key_hz="261.63 329.63 392.00 261.63 329.63 392.00"   # MIDI keys 60, 64, 67
# TimGM6mb's drawbar organ sounds a 16-foot stop: its sound repeats an octave below the key.
organ_hz="130.81 164.81 196.00 130.81 164.81 196.00"
synth='c > 1.5'                        # far from a square wave
square='c < 1.1'

# plays NAME SOUND MIDI BLASTER TEXT HZ CREST: the tune TEXT, written to a WAV
# file, says its own texts and holds the notes HZ.
plays() {
    run "$1" "$2" "$3" "$4" "wav:$tmp/$1.wav" "$5"
    said "$1" "$tune_text"
    notes "$1" "$tmp/$1.wav" "$6" "$7"
}

# 1. The synthesizer plays the tune: program 16 at first (TimGM6mb's drawbar
#    organ), each note as long as the notation says, one voice at a time.
one_voice() {
    plays "$@"
    [ -s "$tmp/$1.wav" ] || return
    local voices
    voices=$("$analyser" voices "$tmp/$1.wav" | median_voices)
    [ "$voices" = 1 ] || fail "$1: the voice count of a one-voice tune is $voices, not 1"
}
twice one_voice synth "$sound" "$midi" "$blaster" "$tune" "$organ_hz" "$synth"

# 2. "I" changes the instrument for the rest of the play: I081 (a sawtooth lead,
#    sounding at its key) differs from the default; I016 is the default.
twice plays lead "$sound" "$midi" "$blaster" "I081$tune" "$key_hz" "$synth"
twice plays organ "$sound" "$midi" "$blaster" "I016$tune" "$organ_hz" "$synth"
# The MIDI clause's file of the same voice, read back by Debian's mido: the
# program the driver starts with, I019's change and the notes at their keys.
run i019 "$sound" "$midi" "$blaster" none "I019XHC2E2 MIDI $tmp/i019.mid"
said i019 ""
"$here/midi_events.py" "$tmp/i019.mid" "program 0 16
program 0 19
note 0 256 60
note 256 256 64
end 512" 2>"$tmp/i019.midi-err" || fail "i019: $(cat "$tmp/i019.midi-err")"
if [ -s "$tmp/synth.notes" ] && [ -s "$tmp/lead.notes" ] && [ -s "$tmp/organ.notes" ]; then
    d=$(distance synth lead)
    awk -v d="$d" 'BEGIN { exit !(d > 0.3) }' || fail "I081 sounds like the default instrument (harmonic distance $d)"
    d=$(distance synth organ)
    awk -v d="$d" 'BEGIN { exit !(d < 0.05) }' || fail "I016 does not sound like the default instrument (harmonic distance $d)"
fi

# The recording holds the whole play through the driver too, rests at either
# end and a play that sounds nothing included: from the moment the synthesizer
# is ready (loading the SoundFont is not part of the play) to the play's end,
# which the driver hears of a few milliseconds later (or a late wake-up later:
# up to 64 ms, as for the notes).
whole_play() {
    local text=$1 ms=$2 samples
    run "whole-$text" "$sound" "$midi" "$blaster" "wav:$tmp/whole.wav" "$text"
    [ -f "$tmp/whole.wav" ] || { fail "whole play $text: no WAV written"; return; }
    samples=$(soxi -s "$tmp/whole.wav") || { fail "whole play $text: not a valid WAV"; return; }
    [ "$samples" -ge $((ms * 441 / 10 - 44)) ] && [ "$samples" -le $(((ms + 64) * 441 / 10)) ] ||
        fail "whole play $text: $samples samples, not the $ms ms of the play"
    rm -f "$tmp/whole.wav"
}
for row in "_2C2_2 768" "_1 512" "Z5C 0"; do
    twice whole_play $row
done

# The driver in the current directory serves when SOUND's folder has none.
mkdir -p "$tmp/empty-sound/DRV"
ln -s "$driver" "$tmp/cwd/CTMIDI.DRV"
twice plays cwd-driver "$tmp/empty-sound" "$midi" "$blaster" "$tune" "$organ_hz" "$synth"
rm "$tmp/cwd/CTMIDI.DRV"

# 3. With the environment incomplete or the driver refusing, the same tune
#    plays on the speaker (a square wave at the key's pitch), silently as to why.
#    The SoundFont paths are relative to the current directory, so that MIDI
#    stays within the 64 characters the driver is given.
mkdir -p "$tmp/fake-sound/DRV"
echo "not a shared object" >"$tmp/fake-sound/DRV/CTMIDI.DRV"
echo "not a SoundFont" >"$tmp/cwd/text.sf2"
#        case                  SOUND                 MIDI                         BLASTER
cases=(  "SOUND-unset"         -                     "$midi"                      "$blaster"
         "SOUND-empty"         ""                    "$midi"                      "$blaster"
         "MIDI-unset"          "$sound"              -                            "$blaster"
         "MIDI-empty"          "$sound"              ""                           "$blaster"
         "BLASTER-unset"       "$sound"              "$midi"                      -
         "BLASTER-empty"       "$sound"              "$midi"                      ""
         "BLASTER-bad-port"    "$sound"              "$midi"                      "A221 I5 D1 H5 T6"
         "BLASTER-no-port"     "$sound"              "$midi"                      "I5 D1 H5 T6"
         "no-driver-file"      "$tmp/empty-sound"    "$midi"                      "$blaster"
         "driver-not-loadable" "$tmp/fake-sound"     "$midi"                      "$blaster"
         "no-soundfont"        "$sound"              "$midi FONT:none.sf2"        "$blaster"
         "not-a-soundfont"     "$sound"              "$midi FONT:text.sf2"        "$blaster" )
for ((i = 0; i < ${#cases[@]}; i += 4)); do
    twice plays "${cases[i]}" "${cases[i + 1]}" "${cases[i + 2]}" "${cases[i + 3]}" "$tune" "$key_hz" "$square"
done

# 4. An embedded song: the title after an empty line, several voices at once
#    for as long as it plays, stopped by a key after 3 s with exit code 0.
song() {
    local wav=$tmp/limelight.wav report voices
    (sleep 3; printf x) | (cd "$tmp/cwd" && env -u TIRALO_AUDIO SOUND="$sound" MIDI="$midi" BLASTER="$blaster" \
        TIRALO_AUDIO="wav:$wav" "$tiralo" limelight) >"$tmp/limelight.out" 2>"$tmp/limelight.err"
    code=$?
    said limelight $'\nLIMELIGHT\n'
    [ -s "$wav" ] || { fail "limelight: no WAV written"; return; }
    "$analyser" voices "$wav" >"$tmp/limelight.voices"
    report=$(awk '
        { n++; if ($2 > -50) loud++ }
        END {
            if (n < 25 || n > 36) printf "%.1f s of sound, not about 3\n", n / 10
            if (loud < 0.8 * n) printf "only %d of %d windows of 100 ms hold sound\n", loud, n
        }' "$tmp/limelight.voices")
    voices=$(median_voices <"$tmp/limelight.voices")
    [ "$voices" -ge 2 ] || report+=$'\n'"mostly one voice at a time (median $voices)"
    [ -n "$report" ] && fail "limelight:$report"$'\n'"windows (ms, dBFS, voices):"$'\n'"$(cat "$tmp/limelight.voices")"
}
twice song limelight
(sleep 0.5; printf x) | (cd "$tmp/cwd" && env SOUND="$sound" MIDI="$midi" BLASTER="$blaster" TIRALO_AUDIO=none \
    "$tiralo" an) >"$tmp/an.out" 2>"$tmp/an.err"
code=$?
said an $'\nNORWEGIAN WOOD\n'

# 5. The driver loads, plays and unloads under valgrind with no errors and no
#    definite leak of ours; the loader's log shows it both loaded and unloaded.
#    A build with the sanitizers cannot run under valgrind: there they check.
if grep -qs '^TIRALO_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt"; then
    echo "synth_test: valgrind step left to the sanitizers in this build"
elif command -v valgrind >/dev/null; then
    mkdir "$tmp/ld"
    (cd "$tmp/cwd" && env SOUND="$sound" MIDI="$midi" BLASTER="$blaster" TIRALO_AUDIO=none \
        LD_DEBUG=files LD_DEBUG_OUTPUT="$tmp/ld/log" \
        valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
        --suppressions="$here/../test_driver/fluidsynth.supp" "$tiralo" XHC3) </dev/null >"$tmp/valgrind.out" 2>"$tmp/valgrind.err"
    code=$?
    [ "$code" -eq 0 ] || fail "valgrind: exit code $code"$'\n'"$(tail -60 "$tmp/valgrind.err")"
    grep -qs "calling init: $driver" "$tmp"/ld/log.* || fail "valgrind: the driver was never loaded"
    grep -qs "file=$driver .*destroying link map" "$tmp"/ld/log.* || fail "valgrind: the driver was not unloaded"
else
    fail "valgrind is not installed"
fi

finish synth_test
