# Sourced by the end-to-end tests and benchmarks.
# wait_until MS COMMAND...: COMMAND succeeds within MS milliseconds.
wait_until() {
    local i
    for ((i = 0; i < $1 / 50; i++)); do
        "${@:2}" && return 0
        sleep 0.05
    done
    return 1
}
