#!/usr/bin/env bash
# Every way a run can end, on a real terminal (tmux, 80 x 25), and the driver
# faults with the real program.
#
# Table 1: normal end, a key, Ctrl-C, SIGTERM and SIGHUP (the terminal
# closed), with the screen awake and blanked (a build with a 2 s blank
# time-out), in the speaker voice, the synthesizer voice playing notation and
# an embedded song: the exit code, the terminal given back exactly as found
# (stty -g, tmux's pane modes), a complete WAV from TIRALO_AUDIO=wav: that
# holds sound up to the end, and a complete MIDI file from the MIDI clause
# that holds the notes up to the end (an embedded song: its image). After
# SIGHUP the terminal is gone: the WAV, the MIDI file, the exit code and the
# end of the process are checked.
#
# Table 2: driver faults through a pipe: a CTMIDI.DRV that is no shared
# object, one without the entry, and the recording test driver answering a
# low version, refusing each function in turn, or never ending a song.
#
#   end_of_run_test.sh BUILD_DIR   (BUILD_DIR/tiralo, tiralo_short_idle,
#                                   sound/DRV/CTMIDI.DRV, testdrv/CTMIDI.DRV;
#                                   needs tmux, sox, c++)
set -u
build=$(cd "${1:?usage: end_of_run_test.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
testdrv=$build/testdrv/CTMIDI.DRV
short_idle=$build/tiralo_short_idle  # blanks after 2 s
for need in "$build/tiralo" "$short_idle" "$build/sound/DRV/CTMIDI.DRV" "$testdrv"; do
    [ -e "$need" ] || { echo "FAIL: $need not built" >&2; exit 1; }
done
for tool in tmux sox "${CXX:-c++}"; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done
# Only what each case sets reaches the program.
unset SOUND MIDI BLASTER TIRALO_AUDIO TIRALO_TESTDRV_LOG TIRALO_TESTDRV_REFUSE TIRALO_TESTDRV_VERSION TIRALO_TESTDRV_SONG_MS
# shellcheck source=e2e_lib.sh
. "$here/e2e_lib.sh"
pane=eor

[ -x "$build/end_of_run_wav" ] || { echo "FAIL: $build/end_of_run_wav not built" >&2; exit 1; }
card=(MIDI="SYNTH:1 MAP:E MODE:0" BLASTER="A220 I5 D1 H5 T6")
modes_format='#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag} #{mouse_standard_flag} #{mouse_button_flag} #{keypad_flag} #{keypad_cursor_flag} #{insert_flag} #{wrap_flag} #{scroll_region_upper}-#{scroll_region_lower}'
modes() { pane_state "$modes_format"; }
now_ns() { date +%s%N; }

blanked() { [ "$(pane_state '#{alternate_on}')" = 1 ]; }
awake() { [ "$(pane_state '#{alternate_on}')" = 0 ]; }
done_file() { [ -f "$tmp/$1.done" ]; }
gone() { ! kill -0 "$1" 2>/dev/null; }

# check_wav NAME WAV FROM_MS TO_MS SONG: the file is complete, sox reads it,
# and it holds sound from near its start up to at least FROM_MS after the
# program started and no later than TO_MS. Notation plays without a break,
# so the sound is continuous; an embedded song has rests of its own.
check_wav() {
    local name=$1 wav=$2 from=$3 to=$4 song=$5 length first last sounding
    [ -f "$wav" ] || { fail "$name: no WAV file"; return; }
    read -r length first last sounding < <("$build/end_of_run_wav" "$wav" 2>"$tmp/wav.err") ||
        { fail "$name: $(cat "$tmp/wav.err")"; return; }
    echo "$name: WAV $length ms, sound $first..$last ms ($sounding ms), run end due from $from ms"
    sox "$wav" -n stat 2>/dev/null || fail "$name: sox cannot read the WAV"
    [ "$first" -ge 0 ] && [ "$first" -le 500 ] || { fail "$name: first sound at $first ms"; return; }
    [ "$last" -ge "$from" ] || fail "$name: the sound ends at $last ms, before $from ms (the end of the run)"
    [ "$last" -le "$to" ] || fail "$name: the sound goes on to $last ms, after $to ms"
    [ "$length" -ge $((last - 5)) ] || fail "$name: the file ($length ms) ends before its sound ($last ms)"
    [ "$song" = 1 ] || [ "$sounding" -ge $(((last - first) * 9 / 10)) ] ||
        fail "$name: only $sounding ms of sound between $first and $last ms"
}

# --- Table 1: every way a run ends -----------------------------------------
# Quarter notes of 250 ms without a break; a key is taken after the note
# playing, so a stopped run ends within 250 ms (plus the poll) of the key.
long="\"Long\"<Hej>Z10$(printf 'C2%.0s' {1..60})"       # 15 s
short_awake='"Short"<Hej>Z10C2D2E2F2G2'                  # 1.25 s
short_blanked="\"Short\"<Hej>Z10$(printf 'C2%.0s' {1..16})"  # 4 s: blanks after 2 s
song=limelight

# check_midi NAME SONG: the MIDI clause's file, read back by Debian's mido,
# holds the title, the first lyric (after the synthesizer's program) and the
# tune's quarter notes side by side up to its end, which is the end of the
# WAV's sound (the synthesizer's notes ring on after their end); an embedded
# song's file is its image.
note_ms=250  # a quarter note at Z10
check_midi() {
    local name=$1 song=$2 length first last sounding result
    if [ "$song" = 1 ]; then
        cmp -s "$tmp/$name.mid" "$here/../../midi/images/song01.mid" || fail "$name: the MIDI file is not LIMELIGHT's image"
        return
    fi
    "$here/midi_events.py" "$tmp/$name.mid" >"$tmp/$name.events" 2>"$tmp/midi.err" || { fail "$name: $(cat "$tmp/midi.err")"; return; }
    result=$(awk -v ms="$note_ms" '
        $0 == "program 0 16" { next }  # the synthesizer starts with program 16
        ++n == 1 && $1 != "name" { bad = "no track name first: " $0 }
        n == 2 && $0 != "lyric 0 '\''Hej '\''" { bad = "no lyric second: " $0 }
        $1 == "note" { if ($2 != t || $3 != ms) bad = "a note at " $2 " of " $3 " ms, expected at " t; t += ms }
        $1 == "end" { end = $2 }
        END { print bad ? bad : (end == t && t > 0 ? t : "ends at " end " after notes up to " t) }' "$tmp/$name.events")
    [[ $result =~ ^[0-9]+$ ]] || { fail "$name: MIDI file: $result"; return; }
    read -r length first last sounding < <("$build/end_of_run_wav" "$tmp/$name.wav" 2>/dev/null) || return
    [ "$result" -ge $((last - first - 3 * note_ms)) ] && [ "$result" -le $((last - first + 50)) ] ||
        fail "$name: the MIDI file holds $result ms of notes, the WAV $((last - first)) ms of sound"
}

# one_end VOICE SCREEN ENDING: one row of the table.
one_end() {
    local voice=$1 screen_state=$2 ending=$3 name="$1-$2-$3"
    local program=$build/tiralo tune=$long tune_ms=0 is_song=0 want_rc
    local -a env=(TIRALO_AUDIO="wav:$tmp/$name.wav")
    [ "$screen_state" = blanked ] && program=$short_idle
    case $voice in
        speaker) ;;
        synth) env+=(SOUND="$build/sound" "${card[@]}") ;;
        song) env+=(SOUND="$build/sound" "${card[@]}") tune=$song is_song=1 ;;
    esac
    if [ "$ending" = normal ]; then
        if [ "$screen_state" = blanked ]; then tune=$short_blanked tune_ms=4000; else tune=$short_awake tune_ms=1250; fi
    fi
    case $ending in normal | key) want_rc=0 ;; ctrl-c) want_rc=255 ;; sigterm) want_rc=143 ;; sighup) want_rc=129 ;; esac

    # A server of its own for each case: a killed one may still hold its socket.
    tmux_socket=$tmp/$name.sock
    open_pane || { fail "$name: no shell prompt"; tm kill-server; return; }
    local before
    before=$(modes)
    tm send-keys -t eor -l "$(quoted "$e2e_lib" pid_run "$tmp/$name" env "${env[@]}" "$program" "$tune" MIDI "$tmp/$name.mid")"
    tm send-keys -t eor Enter
    wait_until 5000 test -s "$tmp/$name.pid" || { fail "$name: the run did not start"; tm kill-server; return; }
    local pid
    pid=$(cat "$tmp/$name.pid")
    # Under way: the screen shows the title (awake) or has gone blank.
    if [ "$screen_state" = blanked ]; then
        wait_until 6000 blanked || fail "$name: the screen did not blank"
    elif [ "$is_song" = 1 ]; then
        wait_until 3000 pane_shows LIMELIGHT || fail "$name: no song title on the screen"
    else
        wait_until 3000 pane_shows 'Hej' || fail "$name: no lyrics on the screen"
        [ "$(tm display -p -t eor '#{mouse_any_flag} #{mouse_sgr_flag}')" = "1 1" ] ||
            fail "$name: no any-motion SGR mouse reporting while playing"
    fi
    # How far before the ending the recorded sound may stop. Awake, the
    # ending follows the lyrics on the screen, so it is timed from the play's
    # first note; blanked, it follows the blanking, which counts from the
    # program's start, while a synthesizer's WAV starts only when the driver
    # is ready (over 200 ms on a loaded machine). There it may be 0.5 s off,
    # and it comes at least 0.6 s after the blanking (a key: after the one
    # that woke the screen), so a recording that stopped when the screen
    # blanked still fails.
    local pause=0.3 slack=200
    if [ "$screen_state" = blanked ]; then
        slack=500
        [ "$ending" = key ] || pause=0.6
    fi
    [ "$ending" = normal ] || sleep "$pause"
    local event
    event=$(now_ns)
    case $ending in
        normal) ;;
        key)
            if [ "$screen_state" = blanked ]; then
                # The first key wakes the screen and is used up; the second stops the run.
                tm send-keys -t eor a
                wait_until 1000 awake || fail "$name: a key did not wake the screen"
                sleep 0.7
                done_file "$name" && fail "$name: the key that woke the screen stopped the run"
                event=$(now_ns)
            fi
            tm send-keys -t eor a ;;
        ctrl-c) tm send-keys -t eor C-c ;;
        sigterm) kill -TERM "$pid" ;;
        sighup) tm kill-server ;;
    esac
    local limit=$((tune_ms / 1000 + 10))
    wait_until $((limit * 1000)) done_file "$name" || {
        fail "$name: the run did not end within $limit s"
        kill -KILL "$pid" 2>/dev/null
        tm kill-server 2>/dev/null
        return
    }
    local rc start end
    read -r rc start end <"$tmp/$name.done"
    [ "$rc" = "$want_rc" ] || fail "$name: exit code $rc, expected $want_rc"
    wait_until 3000 gone "$pid" || fail "$name: process $pid still there after its end"
    local event_ms=$(((event - start) / 1000000)) end_ms=$(((end - start) / 1000000))
    if [ "$ending" = normal ]; then
        # The whole tune, and for notation nothing after it.
        check_wav "$name" "$tmp/$name.wav" "$tune_ms" $((end_ms + 50)) "$is_song"
    else
        [ "$end_ms" -le $((event_ms + 1500)) ] || fail "$name: the run ended $((end_ms - event_ms)) ms after the $ending"
        check_wav "$name" "$tmp/$name.wav" $((event_ms - slack)) $((end_ms + 50)) "$is_song"
    fi
    check_midi "$name" "$is_song"
    if [ "$ending" != sighup ]; then
        sleep 0.2  # tmux takes in the last bytes
        cmp -s "$tmp/$name.stty-before" "$tmp/$name.stty-after" ||
            fail "$name: line discipline changed: $(cat "$tmp/$name.stty-before") -> $(cat "$tmp/$name.stty-after" 2>/dev/null)"
        local after
        after=$(modes)
        [ "$after" = "$before" ] || fail "$name: pane modes '$before' before, '$after' after"
        local last
        last=$(screen | grep -v '^$' | tail -n 1)
        [ "${last%\$}" != "$last" ] || fail "$name: the shell's prompt line is '$last': input leaked to it"
        [ "$ending-$screen_state" != ctrl-c-awake ] || screen | grep -q '\^C$' || fail "$name: no '^C' on the screen"
        tm kill-server
    fi
}

for voice in speaker synth song; do
    for screen_state in awake blanked; do
        for ending in normal key ctrl-c sigterm sighup; do
            # An embedded song lasts about a minute: it is stopped, not waited for.
            [ "$voice-$ending" = song-normal ] && continue
            one_end "$voice" "$screen_state" "$ending"
        done
    done
done

# --- Table 2: driver faults ------------------------------------------------
# Each case puts a driver file in a card folder of its own, plays through a
# pipe (keys as bytes, stdin held open) and checks the voice, the exit code,
# the time and the driver calls the recording test driver logged.
printf 'not a shared object\n' >"$tmp/not-so.DRV"
printf 'extern "C" int SomethingElse() { return 0; }\n' >"$tmp/no-entry.cpp"
"${CXX:-c++}" -shared -fPIC "$tmp/no-entry.cpp" -o "$tmp/no-entry.DRV" || fail "cannot build the driver without its entry"
notation=Z10C2D2E2  # 750 ms
notation_ms=750

# fault NAME DRIVER COMMAND KEY_AFTER_MS SETTINGS...: runs one case; sets
# rc, ms (wall time), calls (the functions the driver logged, one line) and
# sound (ms of sound in the WAV, 0 without a WAV).
fault() {
    local name=$1 driver=$2 command=$3 key_after=$4 start end
    shift 4
    mkdir -p "$tmp/$name/DRV"
    cp "$driver" "$tmp/$name/DRV/CTMIDI.DRV"
    start=$(now_ns)
    env SOUND="$tmp/$name" "${card[@]}" TIRALO_AUDIO="wav:$tmp/$name.wav" TIRALO_TESTDRV_LOG="$tmp/$name.log" "$@" \
        "$build/tiralo" "$command" >/dev/null 2>"$tmp/$name.err" \
        < <({ if [ "$key_after" -ge 0 ]; then sleep "$(awk -v ms="$key_after" 'BEGIN { print ms / 1000 }')"; printf a; fi; sleep 8; } 2>/dev/null)
    rc=$?
    end=$(now_ns)
    ms=$(((end - start) / 1000000))
    calls=$(awk '{ printf "%s ", $1 }' "$tmp/$name.log" 2>/dev/null)
    calls=${calls% }
    sound=0
    [ -f "$tmp/$name.wav" ] && sound=$("$build/end_of_run_wav" "$tmp/$name.wav" | awk '{ print $4 }')
    [ -s "$tmp/$name.err" ] && fail "$name: wrote to stderr: $(cat "$tmp/$name.err")"
    [ "$rc" = 0 ] || fail "$name: exit code $rc"
}
# played_on NAME VOICE: the speaker sounded the notation, or the driver got its notes.
played_on() {
    local notes
    notes=$(awk '$1 == 17 && $2 == 144' "$tmp/$1.log" 2>/dev/null | wc -l)
    case $2 in
        speaker)
            [ "$sound" -ge $((notation_ms - 20)) ] || fail "$1: $sound ms of speaker sound, expected $notation_ms"
            [ "$notes" -eq 0 ] || fail "$1: the driver got $notes notes as well" ;;
        synth)
            [ "$notes" -eq 3 ] || fail "$1: the driver got $notes notes, expected 3"
            [ "$sound" -eq 0 ] || fail "$1: the speaker sounded $sound ms as well" ;;
    esac
}
expect_calls() { [ "$calls" = "$2" ] || fail "$1: driver calls '$calls', expected '$2'"; }

# Files that are no driver: the speaker plays.
fault not-so "$tmp/not-so.DRV" "$notation" -1
played_on not-so speaker
fault no-entry "$tmp/no-entry.DRV" "$notation" -1
played_on no-entry speaker

# The test driver at start: what it answers decides the voice.
starts='0 2 1 3 5 17'  # version, BLASTER, MIDI, init, reset, program 16
plays="$starts 17 17 17 17 17 17 4"
fault version-ok "$testdrv" "$notation" -1 TIRALO_TESTDRV_VERSION=0x0100
played_on version-ok synth
expect_calls version-ok "$plays"
fault version-low "$testdrv" "$notation" -1 TIRALO_TESTDRV_VERSION=0x00FF
played_on version-low speaker
expect_calls version-low 0
# Refusals: the MIDI text, the reset, the note messages and the terminate are
# not looked at; BLASTER and init refused leave the speaker.
for case in '1 synth' '2 speaker 0 2' '3 speaker 0 2 1 3' '4 synth' '5 synth' '17 synth'; do
    read -r function voice want <<<"$case"
    fault "refuse-$function" "$testdrv" "$notation" -1 TIRALO_TESTDRV_REFUSE="$function"
    played_on "refuse-$function" "$voice"
    expect_calls "refuse-$function" "${want:-$plays}"
done

# An embedded song: it ends by itself; a status word never cleared is ended
# by a key; a refused status word, song or start plays nothing and waits for
# a key; a refused stop still ends the run at the key.
fault song-ends "$testdrv" "$song" -1 TIRALO_TESTDRV_SONG_MS=800
expect_calls song-ends "$starts 7 8 9 4"
[ "$ms" -ge 800 ] && [ "$ms" -lt 3000 ] || fail "song-ends: the run took $ms ms for a song of 800 ms"
for refuse in - 10; do
    name=song-never-refuse$refuse
    fault "$name" "$testdrv" "$song" 1000 TIRALO_TESTDRV_SONG_MS=never TIRALO_TESTDRV_REFUSE="$refuse"
    expect_calls "$name" "$starts 7 8 9 10 4"
    [ "$ms" -ge 1000 ] && [ "$ms" -lt 3000 ] || fail "$name: the run took $ms ms; the key came at 1000 ms"
done
for case in '7 7' '8 7 8' '9 7 8 9'; do
    read -r function want <<<"$case"
    fault "song-refuse-$function" "$testdrv" "$song" 1000 TIRALO_TESTDRV_SONG_MS=never TIRALO_TESTDRV_REFUSE="$function"
    expect_calls "song-refuse-$function" "$starts $want 4"
    [ "$ms" -ge 1000 ] && [ "$ms" -lt 3000 ] || fail "song-refuse-$function: the run took $ms ms; it should wait for the key at 1000 ms"
    [ "$sound" -eq 0 ] || fail "song-refuse-$function: the speaker sounded"
done

finish end_of_run_test
