#!/usr/bin/env bash
# Runs one command line in the terminal test's tmux pane and records what the
# test checks around it: the terminal modes before and after, the exit code
# and the run's wall time.
#   terminal_run.sh OUT_PREFIX COMMAND_LINE
out=$1
stty -g >"$out.stty-before"
clear
echo BEFORE
printf 'JUNKJUNK\r'  # left on the start line, which the program must clear
: >"$out.started"
start=$(date +%s%N)
eval "$2"
rc=$?
end=$(date +%s%N)
stty -g >"$out.stty-after"
echo "$rc $(((end - start) / 1000000))" >"$out.tmp" && mv "$out.tmp" "$out.done"
