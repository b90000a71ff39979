#!/usr/bin/env bash
# The console of the real program on a real terminal (tmux, 80 x 25) and as a
# plain stream: the start line, titles and lyrics, the clock, keys stopping a
# tune, Ctrl-C and SIGTERM, the terminal given back exactly as found, keys and
# the end of input through a pipe, bad bytes on the command line and stdin.
#   terminal_test.sh BUILD_DIR     (needs BUILD_DIR/tiralo and tmux)
set -u
build=$(cd "${1:?usage: terminal_test.sh BUILD_DIR}" && pwd)
tiralo=$build/tiralo
run=$(cd "$(dirname "$0")" && pwd)/pane_run.sh
# Left on the start line, which the program must clear.
prelude="echo BEFORE; printf 'JUNKJUNK\\r'"
[ -x "$tiralo" ] || { echo "FAIL: $tiralo not built" >&2; exit 1; }
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed" >&2; exit 1; }
export TIRALO_AUDIO=none
tmp=$(mktemp -d)
tm() { tmux -S "$tmp/tmux.sock" -f /dev/null "$@"; }
cleanup() { tm kill-server 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Fifteen whole notes of 1024 ms: 15.4 s unless something stops it. A key
# is taken after the note playing (F1 after one more), so a stopped run ends
# within about 2 s of the key.
long='"Long"<Hej>C0<hopp.>C0C0C0C0C0C0C0C0C0C0C0C0C0C0'
stopped_ms=6000
short='"Hej"<Hej>C3<hopp.>D3'
short_output=$'\n"Hej"\nHej hopp. \n'

quoted() { printf '%q ' "$@"; }
screen() { tm capture-pane -p -t e2e; }
# wait_for_text TEXT MS: the pane shows TEXT within MS milliseconds.
wait_for_text() {
    local i
    for ((i = 0; i < $2 / 50; i++)); do
        screen | grep -qF -- "$1" && return 0
        sleep 0.05
    done
    return 1
}
# start_run NAME COMMAND_LINE: types the command line into the pane's shell
# and waits until the screen is cleared for it and it starts.
start_run() {
    local i
    rm -f "$tmp/$1".*
    tm send-keys -t e2e -l "$run $tmp/$1 $(quoted "$prelude") $(quoted "$2")"
    tm send-keys -t e2e Enter
    for ((i = 0; i < 100; i++)); do
        [ -f "$tmp/$1.started" ] && return 0
        sleep 0.05
    done
    fail "$1: the shell did not start the run"
}
# wait_run NAME SECONDS: waits for the run's end; sets rc and ms.
wait_run() {
    local i
    for ((i = 0; i < $2 * 20; i++)); do
        if [ -f "$tmp/$1.done" ]; then
            read -r rc ms <"$tmp/$1.done"
            return 0
        fi
        sleep 0.05
    done
    fail "$1: the run did not end within $2 s; screen:"$'\n'"$(screen)"
    tm send-keys -t e2e C-c
    sleep 0.5
    return 1
}
# given_back NAME: the terminal is as the run found it.
given_back() {
    local state last
    cmp -s "$tmp/$1.stty-before" "$tmp/$1.stty-after" ||
        fail "$1: line discipline changed: $(cat "$tmp/$1.stty-before") -> $(cat "$tmp/$1.stty-after")"
    state=$(tm display -p -t e2e '#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag} #{scroll_region_upper}-#{scroll_region_lower}')
    [ "$state" = "0 1 0 0 0-24" ] ||
        fail "$1: terminal left with alternate screen, cursor shown, any-motion, SGR mouse, region = $state"
    sleep 0.2
    last=$(screen | grep -v '^$' | tail -n 1)
    [ "${last%\$}" != "$last" ] || fail "$1: the shell's prompt line is '$last': input leaked to it"
}
# check_rc NAME WANT
check_rc() { [ "$rc" = "$2" ] || fail "$1: exit code $rc, expected $2"; }

tm new-session -d -x 80 -y 25 -s e2e "PS1='$ ' bash --norc --noprofile"
sleep 0.3

# --- Start line, title and lyric fragments, the clock ----------------------
before=$(date +%H:%M)
tm pipe-pane -t e2e -o "cat >$tmp/clock.bytes"
start_run short "$(quoted "$tiralo" "$short")"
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
    given_back short
fi

# --- Keys stop a long tune; lyrics appear while it plays -------------------
first=1
for key in Enter F1 Escape a; do
    start_run "key-$key" "$(quoted "$tiralo" "$long")"
    wait_for_text 'Hej hopp.' 3000 || fail "key $key: the lyrics did not appear while playing"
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
        given_back "key-$key"
    fi
done

# --- Ctrl-C is Ctrl-Break: "^C", exit code 255 -----------------------------
start_run ctrlc "$(quoted "$tiralo" "$long")"
wait_for_text 'Hej hopp.' 3000 || fail "ctrl-c: the lyrics did not appear"
tm send-keys -t e2e C-c
if wait_run ctrlc 25; then
    check_rc ctrlc 255
    [ "$ms" -lt $stopped_ms ] || fail "ctrl-c: the run took $ms ms"
    screen | grep -qx '\^C' || fail "ctrl-c: no '^C' line on the screen:"$'\n'"$(screen)"
    given_back ctrlc
fi

# --- SIGTERM ends the run through the same end: 128 + 15, no "^C" ---------
start_run sigterm "$(quoted sh -c 'echo $$ >"$0"; exec "$1" "$2"' "$tmp/sigterm.pid" "$tiralo" "$long")"
wait_for_text 'Hej hopp.' 3000 || fail "sigterm: the lyrics did not appear"
kill -TERM "$(cat "$tmp/sigterm.pid")"
if wait_run sigterm 25; then
    check_rc sigterm 143
    screen | grep -q '\^C' && fail "sigterm: '^C' written"
    given_back sigterm
fi

# --- Keys through a pipe while the screen is the terminal ------------------
# Enter, F1 in its xterm form, a lone Escape at the end of the input.
for keys in '\r' '\033OP' '\033'; do
    start_run pipe "printf '$keys' | $(quoted "$tiralo" "$long")"
    if wait_run pipe 25; then
        check_rc "piped $keys" 0
        [ "$ms" -lt $stopped_ms ] || fail "piped $keys: the run took $ms ms; the tune was not stopped"
        # The program asked the terminal where its cursor was, so its text
        # starts under the start line rather than at the bottom of the screen.
        [ "$(screen | sed -n 3p)" = '"Long"' ] || fail "piped $keys: the title is not on row 3:"$'\n'"$(screen)"
        given_back pipe
    fi
done

# --- The end of piped input: playback goes on, waits for a key end --------
start_run ended "$(quoted "$tiralo" '"End"C1D1') </dev/null"
if wait_run ended 10; then
    check_rc ended 0
    [ "$ms" -ge 1000 ] || fail "ended input: the tune of 1024 ms took only $ms ms"
    given_back ended
fi
start_run listing "$(quoted "$tiralo" L) </dev/null"
if wait_run listing 10; then
    check_rc listing 0
    given_back listing
fi

# --- The plain stream: no escape byte, no page prompt ----------------------
"$tiralo" "$short" </dev/null >"$tmp/plain.txt" 2>"$tmp/plain.err"
rc=$?
check_rc plain 0
[ "$(cat "$tmp/plain.txt"; echo x)" = "${short_output}x" ] ||
    fail "plain: output differs:"$'\n'"$(od -c "$tmp/plain.txt")"
for args in '?' 'L'; do
    "$tiralo" $args </dev/null >"$tmp/plain.txt" 2>"$tmp/plain.err"
    rc=$?
    check_rc "plain $args" 0
    [ -s "$tmp/plain.txt" ] || fail "plain $args: no output"
    grep -q $'\x1b' "$tmp/plain.txt" && fail "plain $args: an escape byte in the output"
    grep -q 'tryck' "$tmp/plain.txt" && fail "plain $args: a page prompt in the output"
    [ -s "$tmp/plain.err" ] && fail "plain $args: wrote to stderr: $(cat "$tmp/plain.err")"
done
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

if [ $failures -gt 0 ]; then
    echo "terminal_test: $failures failure(s)" >&2
    exit 1
fi
echo "terminal_test: all passed"
