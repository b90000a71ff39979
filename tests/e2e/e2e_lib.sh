#!/usr/bin/env bash
# The shared part of the end-to-end tests and the benchmarks.
#
# Sourced, it gives:
#   $tmp                a scratch folder, removed at exit together with every
#                       tmux server under it, the recorder and the sound server
#   fail, $failures     a failed check, and finish NAME: the summary line and
#                       the script's exit status
#   wait_until MS COMMAND...
#   quoted ARGS...      the arguments quoted for a shell line
#   tm, $pane, $tmux_socket, open_pane, screen, pane_shows, pane_state
#                       a tmux server of the script's own and its 80 x 25 pane
#   start_run, wait_run, check_rc, given_back
#                       a command line run in the pane by `e2e_lib.sh pane_run`
#   start_sound_server, $server, $recorder
#                       the project's private sound server (sound_server.sh)
#   check_tones         the square-wave tones in a WAV file
#   twice               a check tried once more when it fails
# A script that needs more cleaning up at exit defines e2e_cleanup.
#
# Run as a script, it is one of the runners the pane's shell starts:
#   e2e_lib.sh pane_run OUT_PREFIX PRELUDE COMMAND_LINE
#       on a cleared screen after PRELUDE (what the screen shows before the
#       program starts) runs COMMAND_LINE, and notes the terminal modes before
#       and after (OUT_PREFIX.stty-before/-after), OUT_PREFIX.started, and
#       "EXIT_CODE WALL_MS" in OUT_PREFIX.done
#   e2e_lib.sh pid_run OUT_PREFIX COMMAND [ARGUMENT...]
#       runs COMMAND and notes the modes, its PID (OUT_PREFIX.pid) and
#       "EXIT_CODE START_NS END_NS" in OUT_PREFIX.done

pane_run() {
    local out=$1 start end rc
    stty -g >"$out.stty-before"
    clear
    eval "$2"
    : >"$out.started"
    start=$(date +%s%N)
    eval "$3"
    rc=$?
    end=$(date +%s%N)
    stty -g >"$out.stty-after"
    echo "$rc $(((end - start) / 1000000))" >"$out.tmp" && mv "$out.tmp" "$out.done"
}

pid_run() {
    local out=$1 start end rc
    shift
    # A closed terminal sends SIGHUP here as well: a handler (not an ignored
    # signal, which the program would inherit) keeps this shell alive long
    # enough to note the program's exit code.
    trap : HUP
    stty -g >"$out.stty-before"
    clear
    : >"$out.started"
    start=$(date +%s%N)
    # shellcheck disable=SC2016  # $$ is the inner shell's, which exec turns into the program
    sh -c 'echo $$ >"$0"; exec "$@"' "$out.pid" "$@"
    rc=$?
    end=$(date +%s%N)
    stty -g >"$out.stty-after" 2>/dev/null
    echo "$rc $start $end" >"$out.tmp" && mv "$out.tmp" "$out.done"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    case ${1:-} in
        pane_run | pid_run) "$@" ;;
        *) echo "usage: e2e_lib.sh pane_run|pid_run OUT_PREFIX ..." >&2; exit 2 ;;
    esac
    exit
fi

e2e_lib="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/e2e_lib.sh"
server="$(dirname "$e2e_lib")/sound_server.sh"
tmp=$(mktemp -d)
tmux_socket=$tmp/tmux.sock
pane=e2e
recorder=
failures=0

e2e_cleanup_all() {
    local socket
    declare -F e2e_cleanup >/dev/null && e2e_cleanup
    [ -n "$recorder" ] && kill "$recorder" 2>/dev/null
    for socket in "$tmp"/*.sock; do
        [ -S "$socket" ] && tmux -S "$socket" kill-server 2>/dev/null
    done
    "$server" stop "$tmp/server" >/dev/null 2>&1
    rm -rf "$tmp"
}
trap e2e_cleanup_all EXIT

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# finish NAME: the last line of a test, and its exit status.
finish() {
    if [ "$failures" -eq 0 ]; then
        echo "$1: all passed"
        exit 0
    fi
    echo "$1: $failures failed" >&2
    exit 1
}

# wait_until MS COMMAND...: COMMAND succeeds within MS milliseconds.
wait_until() {
    local i
    for ((i = 0; i < $1 / 50; i++)); do
        "${@:2}" && return 0
        sleep 0.05
    done
    return 1
}

quoted() { printf '%q ' "$@"; }

# ---- The pane -------------------------------------------------------------
tm() { tmux -S "$tmux_socket" -f /dev/null "$@"; }
# open_pane: a shell with the prompt "$ " in an 80 x 25 pane.
open_pane() {
    tm new-session -d -x 80 -y 25 -s "$pane" "PS1='$ ' bash --norc --noprofile"
    wait_until 3000 pane_shows '$'
}
# screen [OPTIONS]: the pane's lines; -N keeps the blanks the program wrote at
# a line's end, -e adds the attributes.
# shellcheck disable=SC2120  # the options are the caller's choice
screen() { tm capture-pane -p -t "$pane" "$@"; }
pane_shows() { screen | grep -qF -- "$1"; }
pane_state() { tm display -p -t "$pane" "$1"; }

# start_run NAME PRELUDE COMMAND_LINE: types the command line into the pane's
# shell (through pane_run) and waits until it starts.
start_run() {
    rm -f "$tmp/$1".*
    tm clear-history -t "$pane"
    tm send-keys -t "$pane" -l "$(quoted "$e2e_lib" pane_run "$tmp/$1" "$2" "$3")"
    tm send-keys -t "$pane" Enter
    wait_until 5000 test -f "$tmp/$1.started" || fail "$1: the shell did not start the run"
}
# wait_run NAME SECONDS: waits for the run's end; sets rc and ms.
# shellcheck disable=SC2034  # rc and ms are the caller's
wait_run() {
    if wait_until $(($2 * 1000)) test -f "$tmp/$1.done"; then
        read -r rc ms <"$tmp/$1.done"
        return 0
    fi
    fail "$1: the run did not end within $2 s; screen:"$'\n'"$(screen)"
    tm send-keys -t "$pane" C-c
    sleep 0.5
    return 1
}
# check_rc NAME WANT
check_rc() { [ "$rc" = "$2" ] || fail "$1: exit code $rc, expected $2"; }
# given_back NAME: the line discipline and the terminal's modes are as the run
# found them.
given_back() {
    local state
    cmp -s "$tmp/$1.stty-before" "$tmp/$1.stty-after" ||
        fail "$1: line discipline changed: $(cat "$tmp/$1.stty-before") -> $(cat "$tmp/$1.stty-after")"
    state=$(pane_state '#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag} #{scroll_region_upper}-#{scroll_region_lower}')
    [ "$state" = "0 1 0 0 0-24" ] ||
        fail "$1: terminal left with alternate screen, cursor shown, any-motion, SGR mouse, region = $state"
}

# ---- The sound server -----------------------------------------------------
# start_sound_server [DIR]: starts the private server in DIR/server (DIR is
# $tmp unless given) with a runtime folder of its own, DIR/runtime (a second
# server of the same user would refuse to start beside the first), and
# exports PULSE_SERVER; fails when the server does not answer. The server in
# $tmp is stopped at exit; one elsewhere is the caller's to stop.
start_sound_server() {
    local dir=${1:-$tmp} lines
    mkdir -m 700 "$dir/runtime" 2>/dev/null
    lines=$(XDG_RUNTIME_DIR=$dir/runtime HOME=$dir/runtime "$server" start "$dir/server" 2>/dev/null) &&
        eval "$lines" && [ -n "${PULSE_SERVER:-}" ]
}

# twice CHECK ARGS...: a check of sound and timing that fails once may be the
# machine (a late wake-up of the program delays the note it sends; a stalled
# server lets a stream run dry). A check that fails twice is a fault; the
# first try's messages are shown either way.
twice() {
    local before=$failures
    "$@" 2>"$tmp/try.err"
    [ "$failures" -eq "$before" ] && return
    { echo "($* failed once; trying again. First try:"; sed 's/^/  /' "$tmp/try.err"; echo ")"; } >&2
    failures=$before
    "$@"
}

# ---- Sound checks ---------------------------------------------------------
# check_tones NAME WAV "HZ HZ ..." MS (with $tones, the wav_tones analyser): after the leading silence the file holds
# exactly these tones, each MS +-1 ms long and within 1 Hz, with no silence
# longer than 1 ms between them (a shorter one inside a tone counts as tone).
# shellcheck disable=SC2154  # $tones is the caller's
check_tones() {
    local name=$1 wav=$2 want=$3 ms=$4 report
    "$tones" "$wav" >"$tmp/tones.txt" || { fail "$name: wav_tones cannot read $wav"; return; }
    report=$(awk -v want="$want" -v ms="$ms" '
        {
            # Pieces of one pitch, side by side or split by at most 1 ms of
            # silence (a block a starved sound server dropped), are one tone:
            # this tune never repeats a pitch.
            if (m >= 1 && hz[m] > 0 && $3 > 0 && (hz[m] - $3) ^ 2 <= 1) { len[m] += $2; next }
            if (m >= 2 && hz[m] == 0 && len[m] <= 1 && $3 > 0 && (hz[m - 1] - $3) ^ 2 <= 1) {
                m--; len[m] += len[m + 1] + $2; next
            }
            m++; start[m] = $1; len[m] = $2; hz[m] = $3
        }
        END {
            n = split(want, f, " "); first = 1; last = m
            if (hz[first] == 0) first++
            if (last >= first && hz[last] == 0) last--
            k = 0
            for (i = first; i <= last; i++) {
                if (hz[i] == 0) {
                    if (len[i] > 1) printf "gap of %.3f ms at %.3f ms\n", len[i], start[i]
                    continue
                }
                k++
                if (k > n) { printf "extra tone at %.3f ms\n", start[i]; continue }
                d = len[i] - ms; if (d < 0) d = -d
                if (d > 1) printf "tone %d lasts %.3f ms, not %d\n", k, len[i], ms
                d = hz[i] - f[k]; if (d < 0) d = -d
                if (d > 1) printf "tone %d is %.2f Hz, not %d\n", k, hz[i], f[k]
            }
            if (k < n) printf "only %d of %d tones\n", k, n
        }' "$tmp/tones.txt")
    if [ -n "$report" ]; then
        fail "$name:"$'\n'"$report"$'\n'"segments (start ms, length ms, Hz):"$'\n'"$(cat "$tmp/tones.txt")"
    fi
}
