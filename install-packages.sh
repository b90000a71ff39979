#!/bin/sh
# Installs the Debian packages TIRALO builds, plays and tests with.
set -e
SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update -qq
# --no-install-recommends: fluidsynth would otherwise bring a 148 MB SoundFont.
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
  g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
  libsdl2-dev libasound2-dev libfluidsynth-dev fluidsynth timgm6mb-soundfont \
  sox pulseaudio pulseaudio-utils tmux valgrind clang libclang-rt-14-dev strace time git >/dev/null
