#!/usr/bin/env bash
# Makes (or reuses) BUILD_DIR/idle-short: the program and the driver with a
# blank time-out of 2 s, so that tests and the soak run see the screen blanked
# without waiting 90 s. Same compiler and build type as BUILD_DIR. Prints the
# folder.
#   short_timeout_build.sh BUILD_DIR
set -u
build=$(cd "${1:?usage: short_timeout_build.sh BUILD_DIR}" && pwd)
short=$build/idle-short
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" 2>/dev/null; }
compiler=$(cache CMAKE_CXX_COMPILER)
build_type=$(cache CMAKE_BUILD_TYPE)
# Configured once; built every time, so that it follows the sources.
{
    { [ -f "$short/CMakeCache.txt" ] ||
        cmake -S "$source_dir" -B "$short" -DTIRALO_IDLE_TIMEOUT_MS=2000 -DTIRALO_TESTS=OFF \
            ${compiler:+-DCMAKE_CXX_COMPILER="$compiler"} ${build_type:+-DCMAKE_BUILD_TYPE="$build_type"}; } &&
        cmake --build "$short" -j2 --target tiralo ctmidi_driver
} >"$build/idle-short.log" 2>&1 || {
    echo "FAIL: could not build $short (see $build/idle-short.log)" >&2
    exit 1
}
grep -q '^TIRALO_IDLE_TIMEOUT_MS:STRING=2000$' "$short/CMakeCache.txt" || {
    echo "FAIL: $short is not configured with a 2000 ms blank time-out" >&2
    exit 1
}
echo "$short"
