#!/usr/bin/env bash
# Runs one command in the end-of-run test's tmux pane and notes around it what
# the test checks: `stty -g` before and after, the program's PID, the exit
# code and the start and end times (ns).
#   end_of_run_run.sh OUT_PREFIX COMMAND [ARGUMENT...]
out=$1
shift
# A closed terminal sends SIGHUP here as well: a handler (not an ignored
# signal, which the program would inherit) keeps this shell alive long enough
# to note the program's exit code.
trap : HUP
stty -g >"$out.stty-before"
clear
: >"$out.started"
start=$(date +%s%N)
sh -c 'echo $$ >"$0"; exec "$@"' "$out.pid" "$@"
rc=$?
end=$(date +%s%N)
stty -g >"$out.stty-after" 2>/dev/null
echo "$rc $start $end" >"$out.tmp" && mv "$out.tmp" "$out.done"
