#!/usr/bin/env bash
# The console of the real program on a real terminal (tmux, 80 x 25) and as a
# plain stream: the start line, titles and lyrics, the clock, keys stopping a
# tune (the notes that sounded counted in a WAV), Ctrl-C and SIGTERM, the
# terminal given back exactly as found, keys and the end of input through a
# pipe, --help and --version, bad bytes on the command line and stdin.
#   terminal_test.sh BUILD_DIR     (needs BUILD_DIR/tiralo, BUILD_DIR/wav_tones and tmux)
set -u
build=$(cd "${1:?usage: terminal_test.sh BUILD_DIR}" && pwd)
tiralo=$build/tiralo
tones=$build/wav_tones
# Left on the start line, which the program must clear.
prelude="echo BEFORE; printf 'JUNKJUNK\\r'"
for f in "$tiralo" "$tones"; do [ -x "$f" ] || { echo "FAIL: $f not built" >&2; exit 1; }; done
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed" >&2; exit 1; }
export TIRALO_AUDIO=none
# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"

# Fifteen whole notes of 1024 ms: 15.4 s unless something stops it. A key
# is taken after the note playing (F1 after one more), so a stopped run ends
# within about 2 s of the key.
long='"Long"<Hej>C0<hopp.>C0C0C0C0C0C0C0C0C0C0C0C0C0C0'
stopped_ms=6000
short='"Hej"<Hej>C3<hopp.>D3'
short_output=$'\n"Hej"\nHej hopp. \n'

# given_back_with_prompt NAME: the terminal is as the run found it, and the
# shell's prompt stands on the last line.
given_back_with_prompt() {
    local last
    given_back "$1"
    sleep 0.2
    last=$(screen | grep -v '^$' | tail -n 1)
    [ "${last%\$}" != "$last" ] || fail "$1: the shell's prompt line is '$last': input leaked to it"
}
# check_notes NAME WAV COUNT: the WAV holds COUNT whole notes of 1024 ms: its
# sound (the notes side by side) lasts COUNT times 1024 ms. A note more or less
# is 1024 ms; the 200 ms allowed are for a busy machine, which may wake the
# program late, so that the sound's timeline catches up and a tone is longer.
check_notes() {
    local ms
    ms=$("$tones" "$2" | awk '$3 > 0 { s += $2 } END { printf "%d", s }')
    [ "$ms" -ge $(($3 * 1024 - 200)) ] && [ "$ms" -le $(($3 * 1024 + 200)) ] ||
        fail "$1: $ms ms of sound, not the $3 notes of 1024 ms before the key; tones:"$'\n'"$("$tones" "$2")"
}

open_pane || fail "no shell prompt in the pane"

# --- Start line, title and lyric fragments, the clock ----------------------
before=$(date +%H:%M)
tm pipe-pane -t e2e -o "cat >$tmp/clock.bytes"
start_run short "$prelude" "$(quoted "$tiralo" "$short")"
if wait_run short 10; then
    after=$(date +%H:%M)
    tm pipe-pane -t e2e
    check_rc short 0
    mapfile -t rows < <(screen)
    [ "${rows[0]:0:6}" = BEFORE ] || fail "short: row 1 is '${rows[0]}'"
    clock=${rows[0]:75:5}
    [ "$clock" = "$before" ] || [ "$clock" = "$after" ] || fail "short: row 1 columns 76-80 show '$clock', not the time $before"
    [ -z "${rows[1]}" ] || fail "short: the start line was not cleared: '${rows[1]}'"
    [ "${rows[2]}" = '"Hej"' ] || fail "short: row 3 is '${rows[2]}', expected the title"
    [ "${rows[3]}" = 'Hej hopp.' ] || fail "short: row 4 is '${rows[3]}', expected the lyrics"
    # Every symbol is followed by an idle poll that redraws the clock; only
    # a changed clock may reach the terminal.
    draws=$(grep -o $'\x1b\\[1;76H' "$tmp/clock.bytes" | wc -l)
    [ "$before" = "$after" ] && [ "$draws" -ne 1 ] && fail "short: the clock was sent $draws times, not once"
    given_back_with_prompt short
fi

# --- Keys stop a long tune; lyrics appear while it plays -------------------
first=1
# The lyrics show when the second note starts, and the key is typed then: the
# second note is the last to sound (F1 stops one symbol later, after the third).
for key in Enter F1 Escape a; do
    notes=2
    [ "$key" = F1 ] && notes=3
    start_run "key-$key" "$prelude" "$(quoted env TIRALO_AUDIO="wav:$tmp/key-$key.wav" "$tiralo" "$long")"
    wait_until 3000 pane_shows 'Hej hopp.' || fail "key $key: the lyrics did not appear while playing"
    if [ $first = 1 ]; then
        # Mouse reporting is on while it plays, so "off afterwards" means something.
        state=$(tm display -p -t e2e '#{mouse_any_flag} #{mouse_sgr_flag}')
        [ "$state" = "1 1" ] || fail "no any-motion SGR mouse reporting while playing: $state"
        first=0
    fi
    tm send-keys -t e2e "$key"
    if wait_run "key-$key" 25; then
        check_rc "key $key" 0
        [ "$ms" -lt $stopped_ms ] || fail "key $key: the run took $ms ms; the tune was not stopped early"
        check_notes "key $key" "$tmp/key-$key.wav" "$notes"
        given_back_with_prompt "key-$key"
    fi
done

# --- Ctrl-C is Ctrl-Break: "^C", exit code 255 -----------------------------
start_run ctrlc "$prelude" "$(quoted "$tiralo" "$long")"
wait_until 3000 pane_shows 'Hej hopp.' || fail "ctrl-c: the lyrics did not appear"
tm send-keys -t e2e C-c
if wait_run ctrlc 25; then
    check_rc ctrlc 255
    [ "$ms" -lt $stopped_ms ] || fail "ctrl-c: the run took $ms ms"
    screen | grep -qx '\^C' || fail "ctrl-c: no '^C' line on the screen:"$'\n'"$(screen)"
    given_back_with_prompt ctrlc
fi

# --- SIGTERM ends the run through the same end: 128 + 15, no "^C" ---------
start_run sigterm "$prelude" "$(quoted sh -c 'echo $$ >"$0"; exec "$1" "$2"' "$tmp/sigterm.pid" "$tiralo" "$long")"
wait_until 3000 pane_shows 'Hej hopp.' || fail "sigterm: the lyrics did not appear"
kill -TERM "$(cat "$tmp/sigterm.pid")"
if wait_run sigterm 25; then
    check_rc sigterm 143
    screen | grep -q '\^C' && fail "sigterm: '^C' written"
    given_back_with_prompt sigterm
fi

# --- Keys through a pipe while the screen is the terminal ------------------
# Enter, F1 in its xterm form, a lone Escape at the end of the input, and x
# behind a burst of 60 mouse motion reports. (What sounded before such keys
# is counted in speaker_wav_test.sh.)
burst="$(printf '\\033[<35;%d;5M' {1..60})x"
for keys in '\r' '\033OP' '\033' "$burst"; do
    start_run pipe "$prelude" "printf '$keys' | $(quoted "$tiralo" "$long")"
    if wait_run pipe 25; then
        check_rc "piped ${keys:0:20}" 0
        [ "$ms" -lt $stopped_ms ] || fail "piped ${keys:0:20}: the run took $ms ms; the tune was not stopped"
        # The program asked the terminal where its cursor was, so its text
        # starts under the start line rather than at the bottom of the screen.
        [ "$(screen | sed -n 3p)" = '"Long"' ] || fail "piped ${keys:0:20}: the title is not on row 3:"$'\n'"$(screen)"
        given_back_with_prompt pipe
    fi
done

# --- The end of piped input: playback goes on, waits for a key end --------
start_run ended "$prelude" "$(quoted "$tiralo" '"End"C1D1') </dev/null"
if wait_run ended 10; then
    check_rc ended 0
    [ "$ms" -ge 1000 ] || fail "ended input: the tune of 1024 ms took only $ms ms"
    given_back_with_prompt ended
fi
start_run listing "$prelude" "$(quoted "$tiralo" L) </dev/null"
if wait_run listing 10; then
    check_rc listing 0
    given_back_with_prompt listing
fi

# --- The plain stream: no escape byte, no page prompt ----------------------
"$tiralo" "$short" </dev/null >"$tmp/plain.txt" 2>"$tmp/plain.err"
rc=$?
check_rc plain 0
[ "$(cat "$tmp/plain.txt"; echo x)" = "${short_output}x" ] ||
    fail "plain: output differs:"$'\n'"$(od -c "$tmp/plain.txt")"
for args in '?' 'L' '--help'; do
    "$tiralo" $args </dev/null >"$tmp/plain.txt" 2>"$tmp/plain.err"
    rc=$?
    check_rc "plain $args" 0
    [ -s "$tmp/plain.txt" ] || fail "plain $args: no output"
    grep -q $'\x1b' "$tmp/plain.txt" && fail "plain $args: an escape byte in the output"
    grep -q 'tryck' "$tmp/plain.txt" && fail "plain $args: a page prompt in the output"
    [ -s "$tmp/plain.err" ] && fail "plain $args: wrote to stderr: $(cat "$tmp/plain.err")"
done
# --help is the usage text of "?"; --version one line with the name and the
# version text; only as the whole command line (Linux habits).
"$tiralo" '?' </dev/null >"$tmp/usage.txt"
"$tiralo" --help </dev/null >"$tmp/help.txt"
cmp -s "$tmp/usage.txt" "$tmp/help.txt" || fail "--help: not the usage text of ?"
"$tiralo" --version </dev/null >"$tmp/version.txt" 2>"$tmp/version.err"
rc=$?
check_rc --version 0
[ "$(wc -l <"$tmp/version.txt")" = 1 ] && grep -qx 'TIRALO 8\.01 [0-9]\{6\}[A-Z][A-Z] .*' "$tmp/version.txt" ||
    fail "--version: printed '$(cat "$tmp/version.txt")'"
[ -s "$tmp/version.err" ] && fail "--version: wrote to stderr: $(cat "$tmp/version.err")"
TIRALO_AUDIO="wav:$tmp/not-help.wav" "$tiralo" --help x </dev/null >"$tmp/not-help.txt"
[ -s "$tmp/not-help.txt" ] && fail "--help x: wrote $(head -c 200 "$tmp/not-help.txt")"
[ -n "$("$tones" "$tmp/not-help.wav" | awk '$3 > 0')" ] || fail "--help x: did not play its H and E"

start=$(date +%s%N)
printf '\r' | "$tiralo" "$long" >"$tmp/plain.txt" 2>&1
rc=$?
ms=$((($(date +%s%N) - start) / 1000000))
check_rc "plain piped Enter" 0
[ "$ms" -lt $stopped_ms ] || fail "plain piped Enter: the run took $ms ms"

# --- Bad bytes never crash it ----------------------------------------------
many=$(printf 'é%.0s' {1..3000})
"$tiralo" $'Q\x01\x1b[31m\xff\xfe\xc3' "$many" $'\t\v\x7f' </dev/null >"$tmp/bad.txt" 2>"$tmp/bad.err"
rc=$?
check_rc "bad arguments" 0
grep -q $'\x1b' "$tmp/bad.txt" && fail "bad arguments: an escape byte reached the output"
[ -s "$tmp/bad.err" ] && fail "bad arguments: wrote to stderr: $(cat "$tmp/bad.err")"
start=$(date +%s%N)
head -c 100000 /dev/urandom | "$tiralo" "$long" >/dev/null 2>"$tmp/bad.err"
rc=$?
ms=$((($(date +%s%N) - start) / 1000000))
check_rc "random keys" 0
[ "$ms" -lt $stopped_ms ] || fail "random keys: the run took $ms ms"

finish terminal_test
