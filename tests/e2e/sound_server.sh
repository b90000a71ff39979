#!/usr/bin/env bash
# TIRALO's private sound server for the tests and benchmarks: a PulseAudio
# server with one null sink ("tiralo_sink") on a socket of its own, so that
# the program can play through a real sound server on a machine without a
# sound card, and the sink's monitor can be recorded to check what came out.
#
#   sound_server.sh start DIR     start a server with its socket and log in DIR;
#                                 prints shell lines to eval (PULSE_SERVER, SERVER_PID)
#   sound_server.sh record FILE   record the sink's monitor to FILE (WAV, 48 kHz,
#                                 mono, 16-bit) until the recorder gets SIGINT;
#                                 prints the recorder's PID
#   sound_server.sh stop DIR      stop the server started in DIR
#
# Needs Debian's pulseaudio and pulseaudio-utils; runs as root or as a user.
# Give the server a runtime folder of its own (XDG_RUNTIME_DIR and HOME), or
# a second server of the same user refuses to start. The sink has no rewinds
# and the recorder a small latency: otherwise the recording loses the first
# milliseconds of a stream or starts late.
set -eu

usage() {
    echo "usage: sound_server.sh start DIR | record FILE | stop DIR" >&2
    exit 2
}

command=${1:-}
target=${2:-}
[ -n "$target" ] || usage

case "$command" in
start)
    mkdir -p "$target"
    socket=$target/native
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target="file:$target/server.log" \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" \
        -L "module-null-sink sink_name=tiralo_sink rate=48000 channels=1 norewinds=1" \
        >/dev/null 2>&1 &
    pid=$!
    echo "$pid" >"$target/server.pid"
    for _ in $(seq 50); do
        if PULSE_SERVER="unix:$socket" pactl info >/dev/null 2>&1; then
            echo "export PULSE_SERVER=unix:$socket"
            echo "SERVER_PID=$pid"
            exit 0
        fi
        sleep 0.1
    done
    echo "sound_server.sh: the server did not answer (see $target/server.log)" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
    ;;
record)
    parecord --device=tiralo_sink.monitor --rate=48000 --channels=1 --format=s16le \
        --latency-msec=10 --file-format=wav "$target" >/dev/null 2>&1 &
    echo "$!"
    ;;
stop)
    pid=$(cat "$target/server.pid" 2>/dev/null || true)
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
    fi
    ;;
*)
    usage
    ;;
esac
