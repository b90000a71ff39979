#!/usr/bin/env bash
# What waiting costs: the real program waits at the listing's page prompt in a
# terminal (tmux, 80 x 25) for SECONDS (10), and this reports
# - the CPU time of the process over that time (/proc/PID/schedstat, in
#   nanoseconds, and utime + stime of /proc/PID/stat, in clock ticks) and its
#   share of one core;
# - how often it woke up (context switches, /proc/PID/status);
# - the bytes it wrote to the terminal (tmux pipe-pane logs the pane's output)
#   and how many of them were clock updates (cursor moves to row 1, column 76),
#   against the minute changes in that time.
# The measurement starts 5 s before a minute turns, so that one clock update
# is due (this waits up to a minute first; IDLE_COST_ALIGN=0 starts at once).
# Targets: under 1% of one core; no more clock updates than minute changes.
#   idle_cost.sh BUILD_DIR [SECONDS]     (needs BUILD_DIR/tiralo, tmux)
set -u
build=$(cd "${1:?usage: idle_cost.sh BUILD_DIR [SECONDS]}" && pwd)
seconds=${2:-10}
tiralo=$build/tiralo
[ -x "$tiralo" ] || { echo "no program at $tiralo" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 1; }
# shellcheck source=../tests/e2e/e2e_lib.sh
. "$(dirname "$0")/../tests/e2e/e2e_lib.sh"
pane=idle
at_prompt() { screen | grep -q '^tryck <cr>'; }
# cpu: "nanoseconds ticks switches" of the process so far.
cpu() {
    local stat ns switches
    read -r ns _ </proc/"$pid"/schedstat
    stat=$(cat /proc/"$pid"/stat)
    stat=${stat##*) }  # the fields after the command name, from field 3 on
    read -ra fields <<<"$stat"
    switches=$(awk '/ctxt_switches/ { n += $2 } END { print n }' /proc/"$pid"/status)
    echo "$ns $((fields[11] + fields[12])) $switches"
}

tm new-session -d -x 80 -y 25 -s idle \
    "TIRALO_AUDIO=none sh -c 'echo \$\$ >$tmp/pid; exec \"\$0\" L' $(printf '%q' "$tiralo"); sleep 60"
wait_until 5000 test -s "$tmp/pid" && wait_until 5000 at_prompt ||
    { echo "the listing did not reach its prompt" >&2; exit 1; }
pid=$(cat "$tmp/pid")
if [ "${IDLE_COST_ALIGN:-1}" != 0 ]; then
    while [ "$(date +%S)" != 55 ]; do sleep 0.2; done
fi

tm pipe-pane -t idle -o "cat >$tmp/output.bytes"
read -r ns0 ticks0 switches0 <<<"$(cpu)"
start_ns=$(date +%s%N)
minute0=$(date +%H:%M)
sleep "$seconds"
read -r ns1 ticks1 switches1 <<<"$(cpu)"
end_ns=$(date +%s%N)
minute1=$(date +%H:%M)
sleep 0.2  # the last bytes reach the log
tm pipe-pane -t idle

wall_ms=$(((end_ns - start_ns) / 1000000))
hz=$(getconf CLK_TCK)
cpu_ms=$(awk -v ns=$((ns1 - ns0)) 'BEGIN { printf "%.1f", ns / 1e6 }')
tick_ms=$(((ticks1 - ticks0) * 1000 / hz))
share=$(awk -v c="$cpu_ms" -v w="$wall_ms" 'BEGIN { printf "%.3f", 100 * c / w }')
bytes=$(stat -c %s "$tmp/output.bytes" 2>/dev/null || echo 0)
updates=$(grep -ao $'\x1b\\[1;76H' "$tmp/output.bytes" | wc -l)
changes=$([ "$minute0" = "$minute1" ] && echo 0 || echo 1)
tm send-keys -t idle Enter

printf 'waiting at the listing prompt, %s ms (%s .. %s)\n' "$wall_ms" "$minute0" "$minute1"
printf '%-34s %12s   %s\n' "" measured target
printf '%-34s %12s\n' "CPU time, schedstat (ms)" "$cpu_ms"
printf '%-34s %12s\n' "CPU time, utime+stime (ms)" "$tick_ms"
printf '%-34s %12s   %s\n' "share of one core (%)" "$share" "< 1"
printf '%-34s %12s\n' "wake-ups (context switches)" "$((switches1 - switches0))"
printf '%-34s %12s\n' "bytes written to the terminal" "$bytes"
printf '%-34s %12s   %s\n' "clock updates" "$updates" "<= $changes (minute changes)"

ok=1
awk -v s="$share" 'BEGIN { exit !(s < 1) }' || { echo "MISSED: CPU share $share% is not under 1%"; ok=0; }
[ "$updates" -le "$changes" ] || { echo "MISSED: $updates clock updates for $changes minute changes"; ok=0; }
[ $ok = 1 ]
