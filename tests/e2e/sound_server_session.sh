# Sourced by the sound tests and benchmarks: a scratch folder ($tmp) and the
# project's private sound server (sound_server.sh beside this file, $server),
# with a recorder ($recorder) — all cleaned up at exit.
server="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/sound_server.sh"
tmp=$(mktemp -d)
recorder=
cleanup() {
    [ -n "$recorder" ] && kill "$recorder" 2>/dev/null
    [ -S "$tmp/tmux.sock" ] && tmux -S "$tmp/tmux.sock" kill-server 2>/dev/null
    [ -x "$server" ] && "$server" stop "$tmp/server" >/dev/null 2>&1
    rm -rf "$tmp"
}
trap cleanup EXIT

# start_sound_server: starts the private server in a runtime folder of its own
# (a second server of the same user would refuse to start beside the first)
# and exports PULSE_SERVER; fails when the server does not answer.
start_sound_server() {
    local lines
    mkdir -p -m 700 "$tmp/runtime"
    lines=$(XDG_RUNTIME_DIR=$tmp/runtime HOME=$tmp/runtime "$server" start "$tmp/server" 2>/dev/null) &&
        eval "$lines" && [ -n "${PULSE_SERVER:-}" ]
}
