#!/usr/bin/env bash
# The real program used carelessly and attacked: planted drivers, outputs that
# cannot be written, FIFOs, full disks, closed descriptors, signals, background
# jobs, pipes, Ctrl-Z and a terminal taller than 255 rows. Each row checks the
# exit code, the time the run took, standard error, the WAV where there is one
# and, in tmux, the terminal's modes afterwards.
#   robustness_test.sh BUILD_DIR   (BUILD_DIR/tiralo, testdrv/CTMIDI.DRV,
#                                   sound/DRV/CTMIDI.DRV, end_of_run_wav;
#                                   needs tmux, sox, setpriv)
set -u
export LC_ALL=C
build=$(cd "${1:?usage: robustness_test.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
tiralo=$build/tiralo
testdrv=$build/testdrv/CTMIDI.DRV
wavcheck=$build/end_of_run_wav
for need in "$tiralo" "$testdrv" "$build/sound/DRV/CTMIDI.DRV" "$wavcheck"; do
    [ -e "$need" ] || { echo "FAIL: $need not built" >&2; exit 1; }
done
for tool in tmux sox setpriv; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done
unset SOUND MIDI BLASTER TIRALO_AUDIO TIRALO_TESTDRV_LOG TIRALO_TESTDRV_REFUSE TIRALO_TESTDRV_VERSION TIRALO_TESTDRV_SONG_MS
# shellcheck source=e2e_lib.sh
. "$here/e2e_lib.sh"
chmod 755 "$tmp"  # the read-only row runs as another user
e2e_cleanup() { mountpoint -q "$tmp/small" && umount "$tmp/small"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

tune=G3EGE        # 4 notes of 128 ms: 512 ms
tune_ms=512
long=Z99.C0       # one note of 14.8 s
steps="Z10$(printf 'C2%.0s' {1..60})"  # 60 quarters of 250 ms: a key ends it within one
card=(MIDI="SYNTH:1 MAP:E MODE:0" BLASTER="A220 I5 D1 H5 T6")

# row NAME WANT_RC MIN_MS MAX_MS STDERR SHELL_COMMAND: runs the command (its
# standard input from /dev/null), then checks the exit code, the wall time and
# that standard error is exactly STDERR (a line; empty: nothing).
row() {
    local name=$1 want=$2 min=$3 max=$4 err=$5 start ms code
    start=$(now_ms)
    bash -c "$6" </dev/null 2>"$tmp/$name.err"
    code=$?
    ms=$(($(now_ms) - start))
    [ "$code" = "$want" ] || fail "$name: exit code $code, expected $want"
    { [ "$ms" -ge "$min" ] && [ "$ms" -le "$max" ]; } || fail "$name: took $ms ms, expected $min..$max"
    [ "$(cat "$tmp/$name.err")" = "$err" ] || fail "$name: standard error '$(cat "$tmp/$name.err")', expected '$err'"
    echo "$name: exit $code in $ms ms"
}
# wav_holds NAME FILE MIN_MS MAX_MS: a complete WAV with MIN..MAX ms of sound.
wav_holds() {
    local sounding
    sounding=$("$wavcheck" "$2" 2>&1 | awk 'NF == 4 { print $4 }')
    [ -n "$sounding" ] || { fail "$1: $2 is no complete WAV: $("$wavcheck" "$2" 2>&1)"; return; }
    { [ "$sounding" -ge "$3" ] && [ "$sounding" -le "$4" ]; } || fail "$1: $sounding ms of sound, expected $3..$4"
}

# --- Outputs that cannot be used: told before anything plays, exit 2 -------
mkdir "$tmp/dir"
ln -s "$tmp/no/such/target.wav" "$tmp/dangling.wav"
: >"$tmp/read-only.wav"
chmod 444 "$tmp/read-only.wav"
mkfifo "$tmp/fifo"
as_user=  # root may write a read-only file: that row runs as nobody
root=$([ "$(id -u)" = 0 ] && echo yes)
[ -n "$root" ] && as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
while IFS='|' read -r name setting reason runner; do
    row "$name" 2 0 1500 "tiralo: $reason" \
        "TIRALO_AUDIO='$setting' $runner '$tiralo' '\"Title\"$tune' >'$tmp/$name.out'"
    [ -s "$tmp/$name.out" ] && fail "$name: wrote '$(cat "$tmp/$name.out")' before giving up"
done <<EOF
wav-directory|wav:$tmp/dir|$tmp/dir: Is a directory|
wav-missing-folder|wav:$tmp/no/such/x.wav|$tmp/no/such/x.wav: No such file or directory|
wav-read-only|wav:$tmp/read-only.wav|$tmp/read-only.wav: Permission denied|$as_user
wav-full-device|wav:/dev/full|/dev/full: No space left on device|
wav-dangling-link|wav:$tmp/dangling.wav|$tmp/dangling.wav: No such file or directory|
wav-no-path|wav:|TIRALO_AUDIO: wav: names no file|
unknown-form|mp3:x|TIRALO_AUDIO: 'mp3:x' is none of: empty, none, wav:PATH|
fifo-no-reader|wav:$tmp/fifo|$tmp/fifo: no process reads this FIFO|
EOF
[ -e "$tmp/no" ] && fail "wav-missing-folder: a folder appeared"

# --- Streams: a FIFO with a reader, and standard output as a pipe ---------
# Held open for reading here as well, so that the FIFO has its reader before
# sox has opened it, and closed after the run so that sox sees the end.
exec 3<>"$tmp/fifo"
sox -t wav "$tmp/fifo" -n stat 2>"$tmp/fifo.stat" 3<&- &
reader=$!
row fifo-reader 0 "$tune_ms" 3000 "" "TIRALO_AUDIO='wav:$tmp/fifo' '$tiralo' $tune >/dev/null"
exec 3<&-
wait_until 3000 eval "! kill -0 $reader 2>/dev/null" || { fail "fifo-reader: sox still reading"; kill "$reader"; }
wait "$reader" || fail "fifo-reader: sox could not read the stream"
for stat in "$tmp/fifo.stat" "$tmp/stdout.stat"; do
    [ "$stat" = "$tmp/stdout.stat" ] &&
        row stdout-pipe 0 "$tune_ms" 3000 "" \
            "set -o pipefail; TIRALO_AUDIO=wav:/dev/stdout '$tiralo' $tune | sox -t wav - -n stat 2>'$stat'"
    # A length at all (an unknown size read as 0 before); a run that falls
    # behind on a loaded machine may add some silence.
    length=$(awk '/^Length/ { print int($3 * 1000) }' "$stat")
    { [ "${length:-0}" -ge $((tune_ms - 20)) ] && [ "$length" -le $((tune_ms + 500)) ]; } ||
        fail "$(basename "$stat" .stat): sox read ${length:-no} ms of the stream, expected $tune_ms"
done

# --- A disk that fills during the run: told, exit 1 (ulimit: the signal, 153)
# Both WAVs stay complete, holding what fitted (64 KiB: 0.74 s of 3.5 s).
full=Z10CDEFGAH  # seven halves of 500 ms
full_ms=3500
if mkdir "$tmp/small" && mount -t tmpfs -o size=64k tmpfs "$tmp/small" 2>/dev/null; then
    row disk-full 1 "$full_ms" $((full_ms + 2000)) "tiralo: $tmp/small/x.wav: No space left on device" \
        "TIRALO_AUDIO='wav:$tmp/small/x.wav' '$tiralo' $full >/dev/null"
    wav_holds disk-full "$tmp/small/x.wav" 600 800
    # The synthesizer voice: the driver's recording fills the disk, and the
    # program's exit status says so as well as the driver's message.
    rm -f "$tmp/small/x.wav"
    row disk-full-synth 1 "$full_ms" $((full_ms + 3000)) "tiralo: $tmp/small/y.wav: No space left on device" \
        "TIRALO_AUDIO='wav:$tmp/small/y.wav' SOUND='$build/sound' $(printf "%q " "${card[@]}") '$tiralo' I080$full >/dev/null"
    "$wavcheck" "$tmp/small/y.wav" >/dev/null 2>&1 || fail "disk-full-synth: $tmp/small/y.wav is no complete WAV"
else
    echo "disk-full: no tmpfs may be mounted here; the file-size limit row stands for it"
fi
row file-size-limit 153 600 1500 "tiralo: $tmp/limited.wav: File too large" \
    "ulimit -f 64; TIRALO_AUDIO='wav:$tmp/limited.wav' '$tiralo' $full >/dev/null"
wav_holds file-size-limit "$tmp/limited.wav" 600 800

# --- Standard output and the standard descriptors -------------------------
row stdout-full 1 0 1500 "tiralo: standard output: No space left on device" "'$tiralo' L >/dev/full"
# The reader is gone before the second lyric: quietly 128 + SIGPIPE.
row closed-pipe 141 0 2000 "" "set -o pipefail; '$tiralo' '<a>Z10C3<b>C3' | head -c 0"
row stdin-closed 0 0 1500 "" "'$tiralo' L <&- >/dev/null"
row stdout-closed 0 "$tune_ms" 3000 "" "TIRALO_AUDIO='wav:$tmp/closed.wav' '$tiralo' '\"T\"$tune' >&-"
wav_holds stdout-closed "$tmp/closed.wav" $((tune_ms - 100)) $((tune_ms + 200))

# --- Drivers: only one the user or root keeps is loaded --------------------
# Each planted driver is the recording test driver: a log means it ran.
# plant NAME PATH: copies it there, with its folders.
plant() { mkdir -p "$(dirname "$2")" && cp "$testdrv" "$2"; }
driver_row() {
    local name=$1 sound=$2 cwd=$3
    rm -f "$tmp/$name.log"
    row "$name" 0 "$tune_ms" 3000 "" "cd '$cwd' && SOUND='$sound' $(printf "%q " "${card[@]}") \
        TIRALO_TESTDRV_LOG='$tmp/$name.log' TIRALO_AUDIO='wav:$tmp/$name.wav' '$tiralo' $tune >/dev/null"
    [ -e "$tmp/$name.log" ] && fail "$name: the planted driver ran"
    # The speaker played (its timing is speaker_wav_test's).
    wav_holds "$name" "$tmp/$name.wav" $((tune_ms - 100)) $((tune_ms + 200))
}
mkdir -p "$tmp/shared" "$tmp/empty-card" "$tmp/own"
chmod 1777 "$tmp/shared"
plant shared "$tmp/shared/CTMIDI.DRV"
driver_row cwd-shared-folder "$tmp/empty-card" "$tmp/shared"
plant own "$tmp/own/CTMIDI.DRV"
chmod 646 "$tmp/own/CTMIDI.DRV"
driver_row cwd-writable-by-others "$tmp/empty-card" "$tmp/own"
if [ -n "$root" ]; then
    chmod 644 "$tmp/own/CTMIDI.DRV" && chown nobody "$tmp/own/CTMIDI.DRV"
    driver_row cwd-foreign-owner "$tmp/empty-card" "$tmp/own"
else
    echo "cwd-foreign-owner: needs root to plant another user's file; skipped"
fi
# SOUND cut at 255 characters would name a planted file: $SOUND/DRV/CTMI, or SOUND's own start.
cut=$tmp/$(printf 'c%.0s' $(seq $((246 - ${#tmp} - 1))))
plant cut "$cut/DRV/CTMI"
driver_row sound-246 "$cut" "$tmp/empty-card"
itself=$tmp/$(printf 'i%.0s' $(seq $((255 - ${#tmp} - 1))))
plant itself "$itself"
driver_row sound-10000 "$itself$(printf 'x%.0s' $(seq 9745))" "$tmp/empty-card"
# The user's own driver in the current directory still plays.
mkdir "$tmp/mine" && plant mine "$tmp/mine/CTMIDI.DRV"
row cwd-own-driver 0 "$tune_ms" 3000 "" "cd '$tmp/mine' && SOUND='$tmp/empty-card' $(printf "%q " "${card[@]}") \
    TIRALO_TESTDRV_LOG='$tmp/mine.log' TIRALO_AUDIO=none '$tiralo' $tune >/dev/null"
[ "$(awk '$1 == 17 && $2 == 144' "$tmp/mine.log" 2>/dev/null | wc -l)" = 4 ] || fail "cwd-own-driver: the driver did not play"
# A truncated SoundFont: nothing but the program's own texts (the speaker plays).
head -c 200000 /usr/share/sounds/sf2/TimGM6mb.sf2 >"$tmp/truncated.sf2"
row truncated-soundfont 0 "$tune_ms" 5000 "" "SOUND='$build/sound' MIDI='SYNTH:1 MAP:E MODE:0 FONT:$tmp/truncated.sf2' \
    BLASTER='A220 I5 D1 H5 T6' TIRALO_AUDIO='wav:$tmp/truncated.wav' '$tiralo' '\"T\"$tune' >'$tmp/truncated.out'"
[ "$(cat "$tmp/truncated.out")" = $'\n"T"' ] || fail "truncated-soundfont: standard output '$(cat "$tmp/truncated.out")'"
wav_holds truncated-soundfont "$tmp/truncated.wav" $((tune_ms - 100)) $((tune_ms + 200))

# --- Signals and jobs on a real terminal (tmux) ----------------------------
modes_format='#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag} #{scroll_region_upper}-#{scroll_region_lower}'
pane=rb
modes() { pane_state "$modes_format"; }
modes_are() { [ "$(modes)" = "$1" ]; }
done_file() { [ -f "$tmp/$1.done" ]; }
tty_modes() { stty -F "$(pane_state '#{pane_tty}')" -g; }
# pane ROWS: a fresh 80-column terminal with an interactive shell (job control
# on), on a server of its own.
pane() {
    tm kill-server 2>/dev/null
    tmux_socket=$tmp/tmux-$1.sock
    tm new-session -d -x 80 -y "$1" -s "$pane" "PS1='$ ' bash --norc --noprofile -i"
    wait_until 3000 pane_shows '$' || fail "no shell prompt in a $1-row terminal"
    before_modes=$(modes)
    before_tty=$(tty_modes)
}
# type_line TEXT: types a command line into the pane's shell.
type_line() { tm send-keys -t "$pane" -l "$1" && tm send-keys -t "$pane" Enter; }
# start NAME TUNE COMMAND_PREFIX... : starts the tune through the run recorder.
start() {
    local name=$1 tune=$2
    shift 2
    rm -f "$tmp/$name".*
    type_line "$(printf '%q ' "$e2e_lib" pid_run "$tmp/$name" env TIRALO_AUDIO="wav:$tmp/$name.wav" "$@" "$tiralo" "\"Long\"<Hej>$tune")"
    wait_until 5000 test -s "$tmp/$name.pid" && wait_until 3000 pane_shows Hej || fail "$name: the run did not start"
    pid=$(cat "$tmp/$name.pid" 2>/dev/null)
}
# ended NAME WANT_RC EVENT_MS: the run ends within a second of the event, with
# the code, a complete WAV of sound up to then, and the terminal as found.
ended() {
    local name=$1 rc start end
    wait_until 2000 done_file "$name" || { fail "$name: still running 2 s after the signal"; kill -KILL "$pid"; return; }
    read -r rc start end <"$tmp/$name.done"
    [ "$rc" = "$2" ] || fail "$name: exit code $rc, expected $2"
    local ran=$(((end - start) / 1000000))
    [ "$ran" -le $(($3 + 1000)) ] || fail "$name: ended $((ran - $3)) ms after the signal"
    wav_holds "$name" "$tmp/$name.wav" $(($3 - 400)) $((ran + 50))
    sleep 0.2
    [ "$(modes)" = "$before_modes" ] || fail "$name: pane modes '$(modes)', were '$before_modes'"
    cmp -s "$tmp/$name.stty-before" "$tmp/$name.stty-after" || fail "$name: line discipline not given back"
    echo "$name: exit $rc, $ran ms"
}

pane 25
for signal in TERM HUP USR1 USR2 ALRM XFSZ; do
    start "signal-$signal" "$long"
    sleep 1
    kill "-$signal" "$pid"
    ended "signal-$signal" $((128 + $(kill -l "$signal"))) 1000
done
# Ignored on entry (as nohup leaves it): SIGHUP does not end the run, SIGTERM does.
start nohup-hup "$long" bash -c 'trap "" HUP; exec "$0" "$@"'
sleep 0.5
kill -HUP "$pid"
sleep 1
done_file nohup-hup && fail "nohup-hup: SIGHUP ended a run that started with it ignored"
kill -TERM "$pid"
ended nohup-hup 143 1500

# Ctrl-Z gives the terminal back to the shell; fg takes it again; a key ends.
# The program is the job itself here, as when typed at the prompt.
tm send-keys -t "$pane" C-l
type_line "TIRALO_AUDIO=none $tiralo '\"Long\"<Hej>$steps'"
wait_until 3000 pane_shows Hej || fail "ctrl-z: the run did not start"
raw_modes="0 1 1 1 0-24"  # any-motion SGR mouse reporting while it plays
wait_until 2000 modes_are "$raw_modes" || fail "ctrl-z: pane modes '$(modes)' while playing"
tm send-keys -t "$pane" C-z
wait_until 2000 pane_shows Stopped || fail "ctrl-z: the run did not stop"
[ "$(modes)" = "$before_modes" ] || fail "ctrl-z: pane modes '$(modes)' while stopped, were '$before_modes'"
[ "$(tty_modes)" = "$before_tty" ] || fail "ctrl-z: the line discipline is not the shell's while stopped"
type_line fg
wait_until 2000 modes_are "$raw_modes" || fail "ctrl-z: after fg the pane modes are '$(modes)', not '$raw_modes'"
[ "$(tty_modes)" != "$before_tty" ] || fail "ctrl-z: after fg the terminal is cooked"
tm send-keys -t "$pane" a
wait_until 3000 modes_are "$before_modes" || fail "ctrl-z: a key did not end the run after fg"
type_line "echo \$? >$tmp/ctrl-z.rc"  # fg's status is the run's
wait_until 2000 test -s "$tmp/ctrl-z.rc"
[ "$(cat "$tmp/ctrl-z.rc" 2>/dev/null)" = 0 ] || fail "ctrl-z: exit code $(cat "$tmp/ctrl-z.rc" 2>/dev/null)"
sleep 0.2
[ "$(modes)" = "$before_modes" ] && [ "$(tty_modes)" = "$before_tty" ] || fail "ctrl-z: the terminal is not as found"

# A background job plays without being stopped and leaves the modes alone;
# with its output in a pipe, a foreground run leaves them alone too.
# (The shell's own modes while a job runs in the foreground are noted first.)
for case in 'background|&' 'background-null-input|</dev/null &' 'output-piped-to-cat|| cat'; do
    name=${case%%|*}
    rm -f "$tmp/$name.wav"
    tm send-keys -t "$pane" C-l
    type_line "stty -g >$tmp/$name.stty; TIRALO_AUDIO=wav:$tmp/$name.wav $tiralo '\"Bg\"Z10C2D2E2F2G2' ${case#*|}"
    wait_until 2000 test -s "$tmp/$name.stty" || fail "$name: the shell did not start it"
    given=$before_tty
    [ "$name" = output-piped-to-cat ] && given=$(cat "$tmp/$name.stty")
    during=ok
    for _ in 1 2 3 4; do  # within the tune's 1.25 s
        sleep 0.2
        [ "$(tty_modes)" = "$given" ] && [ "$(modes)" = "$before_modes" ] || during=changed
    done
    sleep 1
    pane_shows Stopped && fail "$name: the run was stopped by the terminal"
    [ "$during" = ok ] || fail "$name: the terminal's modes changed during the run"
    wait_until 3000 test -s "$tmp/$name.wav" && sleep 0.3
    # That it played to its end (the timing is speaker_wav_test's).
    wav_holds "$name" "$tmp/$name.wav" 1150 1400
    type_line wait
done

# A terminal of 300 rows: titles scroll up the bottom rows one after another.
pane 300
type_line "clear; seq 400; TIRALO_AUDIO=none $tiralo '\"One\"Z20C3\"Two\"C3\"Three\"C3'; echo The''End"
wait_until 5000 pane_shows TheEnd || fail "tall: the run did not end"
[ "$(screen | grep -cxE '"(One|Two|Three)"')" = 3 ] || fail "tall: the titles were written over each other: $(screen | grep -E 'One|Two|Three' | tr '\n' ' ')"
[ "$(modes)" = "$before_modes" ] || fail "tall: pane modes '$(modes)', were '$before_modes'"

finish robustness_test
