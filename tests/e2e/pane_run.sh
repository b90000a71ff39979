#!/usr/bin/env bash
# Runs one command line in an end-to-end test's tmux pane, on a cleared screen
# after PRELUDE (what the screen shows before the program starts), and records
# the terminal modes before and after, the exit code and the wall time.
#   pane_run.sh OUT_PREFIX PRELUDE COMMAND_LINE
out=$1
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
