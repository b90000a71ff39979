#!/bin/sh
# Installs the Debian packages TIRALO builds, plays, tests and benchmarks with.
set -e
SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update -qq
# Build: compiler, CMake, the libraries' headers (the sound libraries are only
# opened at run time); the driver's SoundFont.
build="g++ cmake make pkg-config libsdl2-dev libasound2-dev libpulse-dev libfluidsynth-dev timgm6mb-soundfont"
# Tests: GoogleTest; tmux for the terminal; a private PulseAudio server and its
# recorder; stress-ng to load the machine; SoX's soxi; valgrind; clang with its sanitizer and fuzzer runtime
# (the default version's); man for the manual page; dpkg-dev and file for
# the package's dependencies; git and shellcheck for the CI checks; mido to
# read the MIDI clause's files back.
tests="libgtest-dev tmux pulseaudio pulseaudio-utils stress-ng sox valgrind clang libclang-rt-dev man-db groff-base
  dpkg-dev file git shellcheck python3-mido"
# Benchmarks: FluidSynth's own player beside ours, strace and GNU time.
bench="fluidsynth strace time"
# --no-install-recommends: fluidsynth would otherwise bring a 148 MB SoundFont.
# shellcheck disable=SC2086  # the lists are words
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
  $build $tests $bench >/dev/null
