#!/usr/bin/env bash
# The library listing, the usage text, the clock and the screen blanker of the
# real program on a real terminal (tmux, 80 x 25):
# - the listing's header, its two columns of the library's titles, the page
#   prompt that only Enter answers, the rest after Enter;
# - the usage text, exactly;
# - the clock in row 1, columns 76-80, while a tune plays and at the prompt;
# - with the program built to blank after 2 s: the pane blanks, a key or a
#   mouse movement brings back exactly what it showed (the waking key is
#   swallowed), and Ctrl-C while blanked gives the terminal back as found.
#   listing_idle_test.sh BUILD_DIR   (needs BUILD_DIR/tiralo, tiralo_short_idle,
#                                     tmux, script)
set -u
build=$(cd "${1:?usage: listing_idle_test.sh BUILD_DIR}" && pwd)
tiralo=$build/tiralo
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
expected_usage=$here/listing_idle_usage.expected
songs=$source_dir/library/songs.txt
[ -x "$tiralo" ] || { echo "FAIL: $tiralo not built" >&2; exit 1; }
for tool in tmux script; do
    command -v $tool >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done
export TIRALO_AUDIO=none
# Titles and the usage text are UTF-8: lengths and cuts count characters.
export LC_ALL=C.UTF-8
# shellcheck source=e2e_lib.sh
. "$here/e2e_lib.sh"
client=
e2e_cleanup() { [ -n "$client" ] && kill "$client" 2>/dev/null; }

# The build tags differ with compiler and processor; the rest is fixed.
tags_pattern='[0-9][0-9](GC|CL)(LONG|PROT)LINX'
clock_pattern='^([01][0-9]|2[0-3]):[0-5][0-9]$'
prompt='tryck <cr> '

# The prompt waits at the start of the bottom row and the clock has been
# drawn in row 1.
at_prompt() {
    local rows
    mapfile -t rows < <(screen -N)
    [ "${rows[24]:0:11}" = "$prompt" ] && [[ ${rows[0]:75:5} =~ $clock_pattern ]]
}
blanked() {
    [ "$(pane_state '#{alternate_on} #{cursor_flag}')" = "1 0" ] && [ -z "$(screen | tr -d ' \n')" ]
}
awake() { [ "$(pane_state '#{alternate_on}')" = 0 ]; }
running() { [ -f "$tmp/$1.started" ] && [ ! -f "$tmp/$1.done" ]; }
# check_clock NAME ROW1 BEFORE: row 1 shows the time of day, read at BEFORE or now.
check_clock() {
    local clock=${2:75:5} now
    now=$(date +%H:%M)
    [ "$clock" = "$3" ] || [ "$clock" = "$now" ] ||
        fail "$1: row 1 columns 76-80 show '$clock', not the time $now"
    [ "${#2}" = 80 ] || fail "$1: row 1 is ${#2} characters wide, the clock does not end in column 80: '$2'"
}
# without_clock LINE: the line with a clock in columns 76-80 blanked and its
# trailing blanks dropped, since the clock lands on whatever row is row 1.
without_clock() {
    local line=$1
    if [ "${#line}" -ge 80 ] && [[ ${line:75:5} =~ $clock_pattern ]]; then
        line="${line:0:75}     ${line:80}"
    fi
    printf '%s' "${line%"${line##*[! ]}"}"
}

open_pane || fail "no shell prompt in the pane"
# No status line and no resizing, so that the client attached for the mouse
# leaves the pane at 80 x 25.
tm set -g status off
tm set -g window-size manual
sleep 0.3

# --- The listing on 80 x 25 -------------------------------------------------
# The rows as the library's title lines give them: a cell of 39 characters
# per title, two cells a row, a last row with one cell when the count is odd.
titles=()
while IFS= read -r line; do
    rest=${line#*\"}
    [ "$rest" != "$line" ] && [ "${rest#*\"}" != "$rest" ] && titles+=("${rest%%\"*}")
done <"$songs"
cell() { local t=${1:0:39}; printf '%s%*s' "$t" $((39 - ${#t})) ''; }
rows=()
for ((i = 0; i < ${#titles[@]}; i += 2)); do
    if ((i + 1 < ${#titles[@]})); then
        rows+=("$(cell "${titles[i]}")$(cell "${titles[i + 1]}")")
    else
        rows+=("$(cell "${titles[i]}")")
    fi
done
full_rows=$((${#titles[@]} / 2))
[ "$full_rows" -ge 21 ] || fail "library: only ${#titles[@]} titles in $songs; the first page needs 42"

start_run listing : "$(quoted "$tiralo" L)"
before=$(date +%H:%M)
if wait_until 5000 at_prompt; then
    mapfile -t page < <(screen -N)
    [[ ${page[0]:0:75} =~ ^"TIRALO  261212LX  "$tags_pattern\ *$ ]] || fail "listing: header line 1 is '${page[0]}'"
    [ "${page[1]}" = "# ugglebergsoft # " ] || fail "listing: header line 2 is '${page[1]}'"
    [ "${page[2]}" = "MusikBibliotek..:" ] || fail "listing: header line 3 is '${page[2]}'"
    for ((r = 0; r < 21; r++)); do
        [ "${page[r + 3]}" = "${rows[r]}" ] ||
            fail "listing: row $((r + 4)) is"$'\n'"  '${page[r + 3]}', expected"$'\n'"  '${rows[r]}'"
    done
    [ "${page[24]}" = "$prompt" ] || fail "listing: row 25 is '${page[24]}', not the prompt alone"
    [ "$(pane_state '#{cursor_x},#{cursor_y}')" = 11,24 ] ||
        fail "listing: the cursor is at $(pane_state '#{cursor_x},#{cursor_y}'), not after the prompt"
    check_clock "listing at its prompt" "${page[0]}" "$before"
    # A letter and a function key are read and dropped: the prompt stays.
    tm send-keys -t e2e a
    sleep 0.3
    tm send-keys -t e2e F1
    sleep 0.5
    mapfile -t again < <(screen -N)
    for ((r = 0; r < 25; r++)); do
        [ "$(without_clock "${again[r]}")" = "$(without_clock "${page[r]}")" ] ||
            fail "listing: a letter or F1 at the prompt changed row $((r + 1)) to '${again[r]}'"
    done
    running listing || fail "listing: the run ended on a letter or F1 at the prompt"
    # After Enter, a row is written over the prompt for each further prompt.
    for ((prompt_row = 45; prompt_row <= full_rows; prompt_row += 24)); do
        tm send-keys -t e2e Enter
        wait_until 3000 at_prompt || fail "listing: no prompt after row $prompt_row"
    done
    tm send-keys -t e2e Enter
else
    fail "listing: no prompt with the clock within 5 s:"$'\n'"$(screen)"
fi
if wait_run listing 10; then
    check_rc listing 0
    given_back listing
    # The whole listing, scrolled: every row in order, none lost to the
    # prompt, and the shell's prompt straight after the last row.
    mapfile -t all < <(screen -N -S - -E -)
    for ((h = ${#all[@]} - 1; h >= 0; h--)); do [ "${all[h]}" = "MusikBibliotek..:" ] && break; done
    for ((r = 0; r < ${#rows[@]}; r++)); do
        [ "$(without_clock "${all[h + 1 + r]:-}")" = "$(without_clock "${rows[r]}")" ] ||
            fail "listing: after Enter, row $((r + 1)) of titles is '${all[h + 1 + r]:-}'"
    done
    [[ ${all[h + 1 + ${#rows[@]}]:-} == '$'* ]] ||
        fail "listing: the shell's prompt does not follow the last row: '${all[h + 1 + ${#rows[@]}]:-}'"
fi

# --- The usage text, for no parameter and for "?" ---------------------------
for args in '' '?'; do
    start_run usage 'echo BEFORE' "$(quoted "$tiralo") $args"
    wait_run usage 10 || continue
    check_rc "usage '$args'" 0
    given_back usage
    # Rows 2 to 20: the start line is the first line of the text; the shell's
    # prompt follows the last line.
    mapfile -t shown < <(screen -N | sed -n 2,21p | sed -E "1s/ $tags_pattern\$/ <tags>/")
    diff <(printf '%s\n' "${shown[@]:0:19}") "$expected_usage" >"$tmp/usage.diff" ||
        fail "usage '$args': differs from $expected_usage:"$'\n'"$(cat "$tmp/usage.diff")"
    [[ ${shown[19]:-} == '$'* ]] || fail "usage '$args': row 21 is '${shown[19]:-}', not the shell's prompt"
done

# --- The clock while a tune plays -------------------------------------------
start_run clock : "$(quoted "$tiralo" '"Clock"<Hej>C0<hopp.>C0C0C0C0C0C0C0C0')"
before=$(date +%H:%M)
if wait_until 5000 pane_shows 'Hej hopp.'; then
    mapfile -t page < <(screen -N)
    check_clock "clock while playing" "${page[0]}" "$before"
    tm send-keys -t e2e Escape
else
    fail "clock: the tune's lyrics did not appear"
fi
wait_run clock 15 && check_rc clock 0 && given_back clock

# --- The program that blanks after 2 s --------------------------------------
short_idle=$build/tiralo_short_idle
[ -x "$short_idle" ] || { echo "FAIL: $short_idle not built" >&2; exit 1; }

# Mouse movement reaches the program the way a terminal sends it: a tmux
# client attached on a pty (script) reads SGR any-motion reports from that
# pty and forwards them to the pane, because, and only while, the program
# has asked for any-motion SGR reporting. Writing the report into the pane
# with send-keys would reach the program even if it had not asked.
mkfifo "$tmp/client.in"
TERM=xterm-256color script -qfc "stty rows 25 cols 80; exec tmux -S $(quoted "$tmp/tmux.sock") -f /dev/null attach -t e2e" \
    /dev/null <"$tmp/client.in" >"$tmp/client.out" 2>&1 &
client=$!
exec 3<>"$tmp/client.in"
attached() { [ -n "$(tm list-clients 2>/dev/null)" ]; }
wait_until 5000 attached || fail "mouse: no tmux client attached on a pty"
# move_mouse COLUMN ROW: the client's terminal reports the pointer there.
move_mouse() { printf '\033[<35;%d;%dM' "$1" "$2" >&3; }

# What was on the screen before the program ran: 25 rows of coloured text.
# With the cursor taken home, the listing writes over it from row 1 and
# leaves the ends of the rows, in their colours, around its own text.
for ((i = 1; i <= 25; i++)); do
    printf '\033[3%dm%-40s\033[1;4%dm%40s\033[0m' $((i % 8)) "left $i" $(((i + 3) % 8)) "right $i"
    [ $i -lt 25 ] && printf '\n'
done >"$tmp/screen.txt"
printf '\033[H' >>"$tmp/screen.txt"
# The clock may turn to the next minute while the screen is blanked.
shown() { screen -e | sed -E '1s/([01][0-9]|2[0-3]):[0-5][0-9]$/HH:MM/'; }
# restored NAME HOW: the pane is awake and exactly as before blanking.
restored() {
    if ! wait_until 2000 awake; then
        fail "$1: $2 did not restore the screen"
        return 1
    fi
    sleep 0.1  # the rest of the restore: cursor and clock
    shown >"$tmp/after.txt"
    diff "$tmp/before.txt" "$tmp/after.txt" >"$tmp/restore.diff" ||
        fail "$1: after $2 the screen differs from before blanking:"$'\n'"$(cat -v "$tmp/restore.diff")"
    [ "$(pane_state '#{cursor_flag} #{cursor_x},#{cursor_y}')" = "1 11,24" ] ||
        fail "$1: after $2 the cursor (shown, place) is $(pane_state '#{cursor_flag} #{cursor_x},#{cursor_y}')"
}

start_run blank "cat $(quoted "$tmp/screen.txt")" "$(quoted "$short_idle" L)"
if wait_until 5000 at_prompt; then
    shown >"$tmp/before.txt"
    grep -qF "$(printf '\033[1m\033[44m')" "$tmp/before.txt" ||
        fail "blank: the colours from before the program are not on the screen:"$'\n'"$(cat -v "$tmp/before.txt")"
    if wait_until 4000 blanked; then
        # Enter wakes the screen and is swallowed: the prompt goes on waiting.
        tm send-keys -t e2e Enter
        restored blank "Enter"
        sleep 0.3
        running blank && at_prompt || fail "blank: the Enter that woke the screen answered the prompt"
    else
        fail "blank: the screen did not blank within 4 s: state $(pane_state '#{alternate_on} #{cursor_flag}')"$'\n'"$(screen)"
    fi
    if wait_until 4000 blanked; then
        move_mouse 10 5
        restored blank "a mouse movement"
        running blank || fail "blank: the run ended on a mouse movement"
    else
        fail "blank: the screen did not blank again after it was woken"
    fi
    tm send-keys -t e2e Enter
else
    fail "blank: no prompt with the clock within 5 s:"$'\n'"$(screen)"
fi
if wait_run blank 10; then
    check_rc blank 0
    given_back blank
fi

# --- Ctrl-C while blanked ---------------------------------------------------
start_run ctrlc "cat $(quoted "$tmp/screen.txt")" "$(quoted "$short_idle" L)"
if wait_until 5000 at_prompt; then
    shown | head -n 24 >"$tmp/before.txt"
    if wait_until 4000 blanked; then
        tm send-keys -t e2e C-c
        if wait_run ctrlc 10; then
            check_rc "ctrl-c while blanked" 255
            given_back ctrlc
            # The screen comes back before the program ends; the shell's
            # prompt now follows the listing's, so the last row is left out.
            shown | head -n 24 >"$tmp/after.txt"
            diff "$tmp/before.txt" "$tmp/after.txt" >"$tmp/restore.diff" ||
                fail "ctrl-c while blanked: the screen was not restored:"$'\n'"$(cat -v "$tmp/restore.diff")"
        fi
    else
        fail "ctrl-c: the screen did not blank within 4 s"
    fi
else
    fail "ctrl-c: no prompt with the clock within 5 s:"$'\n'"$(screen)"
fi
running ctrlc && { tm send-keys -t e2e C-c; sleep 0.5; }

finish listing_idle_test
