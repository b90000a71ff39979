#!/usr/bin/env bash
# Soak run: the listing, the idle monitor (2 s blank time-out build) and both
# voices play in four tmux windows for SECONDS (3600) under a load of keys,
# Ctrl-C and mouse movement sent through tmux. Each window runs its commands
# one after another; after every run the exit code, `stty -g` and tmux's pane
# modes are compared with the state before it. A sampler records each running
# program's resident memory every 5 s. At the end: a table per window (runs,
# exit codes, failures, memory early against late) and a non-zero exit code on
# a crash, a hung run, a terminal left changed or memory that grows.
#   soak.sh BUILD_DIR [SECONDS]     (needs tmux; the sound goes to a private
#                                    sound server when pulseaudio is installed)
#   soak.sh --report SOAK_DIR       the table of a soak again, from its logs
# The log folder is printed first; set SOAK_DIR to choose it.
set -u
here=$(cd "$(dirname "$0")" && pwd)
self=$here/$(basename "$0")
state_format='#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag} #{mouse_standard_flag} #{mouse_button_flag} #{keypad_flag} #{keypad_cursor_flag} #{insert_flag} #{wrap_flag} #{scroll_region_upper}-#{scroll_region_lower}'
tm() { tmux -S "$SOAK_DIR/tmux.sock" -f /dev/null "$@"; }

# --- One window: soak.sh --window NAME TIRALO COMMANDS_FILE ---------------
# Runs the commands of the file (one command line a line, split at blanks)
# round and round until SOAK_DIR/stop exists.
if [ "${1:-}" = --window ]; then
    name=$2 tiralo=$3 commands=$4
    # Ctrl-C reaches this shell too: it must outlive it (a handler, unlike an
    # ignored signal, is not passed on to the program).
    trap : INT
    mapfile -t lines <"$commands"
    tm display -p -t "$TMUX_PANE" "$state_format" >"$SOAK_DIR/$name.modes-start"
    n=0
    while [ ! -e "$SOAK_DIR/stop" ]; do
        line=${lines[n % ${#lines[@]}]}
        n=$((n + 1))
        read -ra words <<<"$line"
        stty_before=$(stty -g)
        modes_before=$(tm display -p -t "$TMUX_PANE" "$state_format")
        start=$(date +%s)
        /usr/bin/time -f %M -o "$SOAK_DIR/$name.peak" \
            sh -c 'echo $$ >"$0"; exec "$@"' "$SOAK_DIR/$name.pid" "$tiralo" "${words[@]}"
        rc=$?
        rm -f "$SOAK_DIR/$name.pid"
        end=$(date +%s)
        sleep 0.2  # lets tmux take in the last bytes before its modes are read
        stty_after=$(stty -g)
        modes_after=$(tm display -p -t "$TMUX_PANE" "$state_format")
        # TIME WINDOW EXIT_CODE SECONDS PEAK_RSS_KB COMMAND
        echo "$end $name $rc $((end - start)) $(tail -n 1 "$SOAK_DIR/$name.peak") $line" >>"$SOAK_DIR/runs.log"
        problem=
        case $rc in 0 | 255) ;; *) problem="exit code $rc" ;; esac
        [ "$stty_before" = "$stty_after" ] || problem="$problem; stty $stty_before -> $stty_after"
        [ "$modes_before" = "$modes_after" ] || problem="$problem; pane modes '$modes_before' -> '$modes_after'"
        [ -n "$problem" ] && echo "$end $name run $n '$line': ${problem#; }" >>"$SOAK_DIR/failures.log"
        clear
    done
    : >"$SOAK_DIR/$name.finished"
    exit 0
fi

# --- Report: soak.sh --report SOAK_DIR reads the logs of a soak again -------
# failures.log holds what the windows and the end found; found.log adds what
# the logs show (hung runs, memory growth).
report() {
    local w status=0 runs ok ctrlc other failed longest max early late blanked
    touch "$SOAK_DIR/failures.log" "$SOAK_DIR/runs.log" "$SOAK_DIR/rss.log" "$SOAK_DIR/blank.log"
    cp "$SOAK_DIR/failures.log" "$SOAK_DIR/found.log"
    echo
    printf "%-8s %6s %6s %6s %6s %9s %12s %12s %12s\n" window runs "rc 0" "rc 255" other failures "RSS MB max" "early MB" "late MB"
    for w in listing idle speaker synth; do
        read -r runs ok ctrlc other < <(awk -v w="$w" '$2 == w { n++; if ($3 == 0) a++; else if ($3 == 255) b++; else c++ }
            END { printf "%d %d %d %d\n", n, a, b, c }' "$SOAK_DIR/runs.log")
        longest=$(awk -v w="$w" '$2 == w && $4 > m { m = $4 } END { print m + 0 }' "$SOAK_DIR/runs.log")
        # The longest song lasts 4 min; keys come at least every 40 s.
        [ "$longest" -le 300 ] || echo "0 $w a run lasted $longest s: hung" >>"$SOAK_DIR/found.log"
        # Memory: the largest peak, and for each command line the median peak
        # of its runs in the first and in the last third of the soak; the
        # command that grew most is shown.
        max=$(awk -v w="$w" '$2 == w && $5 > m { m = $5 } END { printf "%.1f", m / 1024 }' "$SOAK_DIR/runs.log")
        read -r early late < <(awk -v w="$w" '$2 == w { print }' "$SOAK_DIR/runs.log" | sort -n | awk '
            { t[NR] = $1; rss[NR] = $5; k = $6; for (i = 7; i <= NF; i++) k = k " " $i; key[NR] = k }
            function median(list,   n, a, i, j, x) {
                n = split(list, a, " ")
                for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j > 0 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
                return a[int((n + 1) / 2)]
            }
            END {
                span = t[NR] - t[1]
                for (i = 1; i <= NR; i++) {
                    if (t[i] <= t[1] + span / 3) e[key[i]] = e[key[i]] " " rss[i]
                    if (t[i] >= t[NR] - span / 3) l[key[i]] = l[key[i]] " " rss[i]
                }
                best = -1e9
                for (k in e) if (k in l) {
                    me = median(e[k]); ml = median(l[k])
                    if (ml - me > best) { best = ml - me; be = me; bl = ml }
                }
                if (best == -1e9) print "- -"; else printf "%.1f %.1f\n", be / 1024, bl / 1024
            }')
        [ "$early" = - ] || awk -v e="$early" -v l="$late" 'BEGIN { exit !(l > e * 1.2 + 1) }' &&
            echo "0 $w memory grew from $early MB to $late MB" >>"$SOAK_DIR/found.log"
        # Within one long run: the sampler's second reading of each program
        # (the first may come before the driver is loaded) against its last.
        awk -v w="$w" '$2 == w { n[$3]++; if (n[$3] == 2) f[$3] = $4; l[$3] = $4 }
            END { for (p in f) if (n[p] >= 6 && l[p] > f[p] * 1.2 + 1024) print p, f[p], l[p] }' "$SOAK_DIR/rss.log" |
            while read -r pid from to; do echo "0 $w program $pid grew from $from kB to $to kB while it ran" >>"$SOAK_DIR/found.log"; done
        [ "$runs" -gt 0 ] || echo "0 $w no run finished" >>"$SOAK_DIR/found.log"
        failed=$(awk -v w="$w" '$2 == w' "$SOAK_DIR/found.log" | wc -l)
        [ "$failed" -eq 0 ] || status=1
        printf "%-8s %6d %6d %6d %6d %9d %12s %12s %12s\n" "$w" "$runs" "$ok" "$ctrlc" "$other" "$failed" "$max" "$early" "$late"
    done
    blanked=$(wc -l <"$SOAK_DIR/blank.log")
    echo "idle window: the screen blanked $blanked times"
    [ "$blanked" -gt 0 ] || { echo "0 idle the screen never blanked" >>"$SOAK_DIR/found.log"; status=1; }
    if [ "$status" -ne 0 ]; then
        echo "soak: FAILED:" >&2
        sed 's/^/  /' "$SOAK_DIR/found.log" >&2
        return 1
    fi
    echo "soak: passed"
}
if [ "${1:-}" = --report ]; then
    SOAK_DIR=$(cd "${2:?usage: soak.sh --report SOAK_DIR}" && pwd)
    report
    exit
fi

build=$(cd "${1:?usage: soak.sh BUILD_DIR [SECONDS]}" && pwd)
seconds=${2:-3600}
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed" >&2; exit 1; }
[ -x "$build/tiralo" ] && [ -f "$build/sound/DRV/CTMIDI.DRV" ] || { echo "FAIL: $build is not built" >&2; exit 1; }
short_idle=$build/tiralo_short_idle  # blanks after 2 s
[ -x "$short_idle" ] || { echo "FAIL: $short_idle is not built" >&2; exit 1; }
export SOAK_DIR=${SOAK_DIR:-$(mktemp -d /tmp/tiralo-soak.XXXXXX)}
mkdir -p "$SOAK_DIR"
echo "soak: $seconds s, logs in $SOAK_DIR"
# shellcheck source=../tests/e2e/e2e_lib.sh
. "$here/../tests/e2e/e2e_lib.sh"
tmux_socket=$SOAK_DIR/tmux.sock
sampler=
load=
e2e_cleanup() {
    [ -n "$load" ] && kill "$load" 2>/dev/null
    [ -n "$sampler" ] && kill "$sampler" 2>/dev/null
    tm kill-server 2>/dev/null
    "$server" stop "$SOAK_DIR/server" >/dev/null 2>&1
}
trap 'exit 1' INT TERM

export TIRALO_AUDIO=none
if command -v pulseaudio >/dev/null && start_sound_server "$SOAK_DIR"; then
    export TIRALO_AUDIO=
fi
echo "sound: ${TIRALO_AUDIO:-private sound server $PULSE_SERVER}"

# What each window plays, round and round. Keys end most runs early; the
# songs are long enough that many also run to their end between keys.
printf '%s\n' L >"$SOAK_DIR/listing.commands"
printf '%s\n' L '"Idle"<la>Z40C1D1E1F1G1A1H1_1C1D1E1F1G1A1H1!' yesterday >"$SOAK_DIR/idle.commands"
printf '%s\n' yesterday - + 'twink' '"Soak"<la>Z05CDEFGAH_XIC3D3E3!' greensleeves 'ode to joy' >"$SOAK_DIR/speaker.commands"
printf '%s\n' limelight yesterday 'swinging safari' - '"Soak"<la>I019Z05CDEFGAH_XIC3D3E3!' 'get back' 'ode to joy' >"$SOAK_DIR/synth.commands"
card=(SOUND="$build/sound" MIDI="SYNTH:1 MAP:E MODE:0" BLASTER="A220 I5 D1 H5 T6")
windows=(listing idle speaker synth)

tm new-session -d -x 80 -y 25 -s soak -n listing \
    "PS1='$ ' bash --norc --noprofile -c '$self --window listing $build/tiralo $SOAK_DIR/listing.commands; exec bash --norc --noprofile'"
tm new-window -d -t soak -n idle \
    "bash --norc --noprofile -c '$self --window idle $short_idle $SOAK_DIR/idle.commands; exec bash --norc --noprofile'"
tm new-window -d -t soak -n speaker \
    "bash --norc --noprofile -c '$self --window speaker $build/tiralo $SOAK_DIR/speaker.commands; exec bash --norc --noprofile'"
tm new-window -d -t soak -n synth \
    "env ${card[*]@Q} bash --norc --noprofile -c '$self --window synth $build/tiralo $SOAK_DIR/synth.commands; exec bash --norc --noprofile'"

# The sampler: resident memory of each window's running program every 5 s.
# Lines: TIME WINDOW PID RSS_KB.
(
    while :; do
        now=$(date +%s)
        for w in "${windows[@]}"; do
            pid=$(cat "$SOAK_DIR/$w.pid" 2>/dev/null) || continue
            rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || continue
            [ -n "$rss" ] && echo "$now $w $pid $rss"
        done >>"$SOAK_DIR/rss.log"
        sleep 5
    done
) &
sampler=$!

# The load: mouse movement (SGR any-motion reports, as the terminal sends
# them) to every window several times a second, and keys at random moments:
# the listing gets Enter often, the idle window goes quiet for 3-6 s at a time
# so that its screen blanks, the voices get a key every 2-40 s and now and
# then Ctrl-C.
keys=(a Z 1 Space Escape F1 F12 Up Down Left Right Home End PPage NPage IC DC Tab BSpace q)
(
    declare -A next
    for w in "${windows[@]}"; do next[$w]=0; done
    quiet_until=0
    blanked=0
    while :; do
        now=$(date +%s%N); now=$((now / 1000000))
        # Each blanking of the idle window's screen: TIME_MS.
        screen=$(tm display -p -t soak:idle '#{alternate_on}')
        [ "$screen" = 1 ] && [ "$blanked" = 0 ] && echo "$now" >>"$SOAK_DIR/blank.log"
        blanked=$screen
        for w in "${windows[@]}"; do
            # Only while a program runs: keys between runs would reach the shell.
            [ -e "$SOAK_DIR/$w.pid" ] || continue
            [ "$w" = idle ] && [ "$now" -lt "$quiet_until" ] && continue
            tm send-keys -t "soak:$w" -l $'\e'"[<35;$((RANDOM % 80 + 1));$((RANDOM % 25 + 1))M"
            [ "$now" -lt "${next[$w]}" ] && continue
            case $w in
                listing) if ((RANDOM % 3 == 0)); then tm send-keys -t "soak:$w" Enter; else tm send-keys -t "soak:$w" "${keys[RANDOM % ${#keys[@]}]}"; fi
                         next[$w]=$((now + 500 + RANDOM % 3000)) ;;
                idle) if ((RANDOM % 4 == 0)); then tm send-keys -t "soak:$w" Enter; else tm send-keys -t "soak:$w" "${keys[RANDOM % ${#keys[@]}]}"; fi
                      quiet_until=$((now + 3000 + RANDOM % 3000))
                      next[$w]=$((quiet_until + RANDOM % 1500)) ;;
                *) if ((RANDOM % 25 == 0)); then tm send-keys -t "soak:$w" C-c; else tm send-keys -t "soak:$w" "${keys[RANDOM % ${#keys[@]}]}"; fi
                   next[$w]=$((now + 2000 + RANDOM % 38000)) ;;
            esac
        done
        sleep 0.2
    done
) &
load=$!

sleep "$seconds"
: >"$SOAK_DIR/stop"
# Enter ends every run (after a blanked screen wakes); the longest song is 4 min.
deadline=$(($(date +%s) + 300))
while [ "$(date +%s)" -lt "$deadline" ]; do
    left=0
    for w in "${windows[@]}"; do [ -e "$SOAK_DIR/$w.finished" ] || left=$((left + 1)); done
    [ "$left" -eq 0 ] && break
    for w in "${windows[@]}"; do [ -e "$SOAK_DIR/$w.pid" ] && tm send-keys -t "soak:$w" Enter; done
    sleep 2
done
kill "$load" "$sampler" 2>/dev/null
load='' sampler=''
sleep 1
for w in "${windows[@]}"; do
    [ -e "$SOAK_DIR/$w.finished" ] || echo "$(date +%s) $w the last run did not end within 5 min of the stop" >>"$SOAK_DIR/failures.log"
    tm send-keys -t "soak:$w" Enter
done
sleep 1
# After the last run each window shows its shell again: the modes must be as
# when the window opened.
for w in "${windows[@]}"; do
    modes=$(tm display -p -t "soak:$w" "$state_format")
    [ "$modes" = "$(cat "$SOAK_DIR/$w.modes-start")" ] ||
        echo "$(date +%s) $w pane modes at the end '$modes', at the start '$(cat "$SOAK_DIR/$w.modes-start")'" >>"$SOAK_DIR/failures.log"
done

report
