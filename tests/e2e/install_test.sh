#!/usr/bin/env bash
# TIRALO as a user installs it: `cmake --install` into a scratch prefix, where
# the program and the driver play with nothing of the build tree; the manual
# page; the bash completion as bash calls it; and the Debian package: its
# control fields, its files, and its program run from the unpacked tree.
#   install_test.sh BUILD_DIR   (needs a built BUILD_DIR, wav_tones and synth_wav
#                                in it; cpack, dpkg-deb, man, readelf)
set -u
export LC_ALL=C.UTF-8
build=$(cd "${1:?usage: install_test.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck disable=SC2034  # used by check_tones
tones=$build/wav_tones
analyser=$build/synth_wav
# shellcheck source=e2e_lib.sh
. "$here/e2e_lib.sh"
g3="392 329 392 329 392 329"   # G3EGEGE: six eighth notes of 128 ms

# plays_g3 NAME PROGRAM: the program writes G3EGEGE to a WAV file, in an empty
# folder, saying nothing and ending with 0. A program woken late by a busy
# machine lengthens a tone when its timeline catches up with the wall clock
# (speaker_wav_test checks that timing); a failed try is repeated, at most
# twice, and the last try's messages stand.
plays_g3() {
    local name=$1 program=$2 code before=$failures try
    mkdir -p "$tmp/cwd"
    for try in 1 2 3; do
        failures=$before
        (cd "$tmp/cwd" && env -u SOUND TIRALO_AUDIO="wav:$tmp/$name.wav" "$program" G3EGEGE) </dev/null \
            >"$tmp/$name.out" 2>&1
        code=$?
        [ "$code" -eq 0 ] || fail "$name: exit code $code"
        [ -s "$tmp/$name.out" ] && fail "$name: wrote $(head -c 300 "$tmp/$name.out")"
        check_tones "$name" "$tmp/$name.wav" "$g3" 128 2>"$tmp/$name.try"
        [ "$failures" -eq "$before" ] && return
        echo "($name: try $try failed)" >&2
    done
    cat "$tmp/$name.try" >&2
}

# 1. cmake --install: every file in its place.
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
    { echo "FAIL: cmake --install: $(cat "$tmp/install.log")" >&2; exit 1; }
installed=(bin/tiralo lib/tiralo/DRV/CTMIDI.DRV share/man/man1/tiralo.1
           share/bash-completion/completions/tiralo share/zsh/vendor-completions/_tiralo
           share/fish/vendor_completions.d/tiralo.fish share/doc/tiralo/README.md
           share/doc/tiralo/driver/README.md)
for file in "${installed[@]}"; do [ -f "$prefix/$file" ] || fail "install: no $file"; done

# Nothing installed finds a library through the build tree.
for file in bin/tiralo lib/tiralo/DRV/CTMIDI.DRV; do
    readelf -d "$prefix/$file" | grep -E 'RPATH|RUNPATH' && fail "install: $file carries a library path"
    ldd "$prefix/$file" | grep -F "$build" && fail "install: $file loads a library from the build tree"
done

# 2. The installed program plays; the installed driver plays a note with SOUND
#    pointing at the installed folder (a sawtooth lead, I081, sounds at its key:
#    C4, E4, G4), far from a square wave.
plays_g3 installed "$prefix/bin/tiralo"
synth() {
    (cd "$tmp/cwd" && env SOUND="$prefix/lib/tiralo" MIDI="SYNTH:1 MAP:E MODE:0" BLASTER="A220 I5 D1 H5 T6" \
        TIRALO_AUDIO="wav:$tmp/synth.wav" "$prefix/bin/tiralo" I081XHC2E2G2) </dev/null >"$tmp/synth.out" 2>&1
    local code=$? report
    [ "$code" -eq 0 ] || fail "synth: exit code $code"
    [ -s "$tmp/synth.out" ] && fail "synth: wrote $(head -c 300 "$tmp/synth.out")"
    "$analyser" notes "$tmp/synth.wav" >"$tmp/synth.notes" || { fail "synth: no readable WAV"; return; }
    report=$(awk 'BEGIN { n = split("261.63 329.63 392.00", f, " ") }
        { d = $3 / f[NR] - 1; if (d < 0) d = -d
          if (NR > n || d > 0.01) printf "note %d is %.2f Hz\n", NR, $3
          if ($4 <= 1.5) printf "note %d is a square wave (peak over RMS %.2f)\n", NR, $4 }
        END { if (NR != n) printf "%d notes, not %d\n", NR, n }' "$tmp/synth.notes")
    [ -n "$report" ] && fail "synth: $report"$'\n'"$(cat "$tmp/synth.notes")"
}
# Once in many runs the first note comes out in two pieces (seen 1 in 16 here).
twice synth

# 3. The manual page renders without a warning, with its sections.
page=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/tiralo.1" 2>"$tmp/man.err")
[ -s "$tmp/man.err" ] && fail "man: $(cat "$tmp/man.err")"
for section in NAME SYNOPSIS DESCRIPTION NOTATION ENVIRONMENT FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -qx "$section" <<<"$page" || fail "man: no section $section"
done

# 4. The bash completion, called as bash calls it: COMP_WORDS and COMP_CWORD
#    set, COMPREPLY read. The embedded songs only with the card described.
# completes EXPECTED CARD WORD...: the candidates for the last WORD, sorted, are
# EXPECTED (a pattern); CARD sets SOUND, MIDI and BLASTER or is empty.
completes() {
    local expected=$1 card=$2 got
    shift 2
    got=$(env -u SOUND -u MIDI -u BLASTER $card bash -c '
        . "$0"; complete -p tiralo >/dev/null || exit 1
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tiralo
        printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd" "' \
        "$prefix/share/bash-completion/completions/tiralo" tiralo "$@")
    # shellcheck disable=SC2053  # a pattern
    [[ $got == $expected ]] || fail "completion of '$*'${card:+ with $card}: '$got', not '$expected'"
}
card="SOUND=/x MIDI=SYNTH:1 BLASTER=A220"
completes yesterday "" yes
completes twinkle "" twi
completes "MIDI to" "" ode ""
completes "+ - L \\\\? alouette amazing au aura * yesterday" "" ""
completes "" "" lime
completes limelight "$card" lime
completes "MIDI queen" "$card" dancing ""
# zsh and fish read the same titles: every placeholder filled.
for file in share/zsh/vendor-completions/_tiralo share/fish/vendor_completions.d/tiralo.fish; do
    grep -q '@[A-Z_]*@' "$prefix/$file" && fail "completion: $file keeps a placeholder"
    grep -qx 'ode to' "$prefix/$file" && grep -qx 'dancing queen' "$prefix/$file" ||
        fail "completion: $file lacks the titles"
done
touch "$tmp/song.mid"
[ "$(cd "$tmp" && bash -c '. "$0"; COMP_WORDS=(tiralo G3EGEGE MIDI son); COMP_CWORD=3; _tiralo; echo "${COMPREPLY[*]}"' \
    "$prefix/share/bash-completion/completions/tiralo")" = song.mid ] || fail "completion: no file name after MIDI"

# 5. The Debian package: its control fields, its files, and its program run
#    from the unpacked tree.
package() {
    local deb field depends
    cpack -G DEB -B "$tmp/package" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1 ||
        { fail "cpack: $(tail -20 "$tmp/cpack.log")"; return; }
    deb=$(ls "$tmp"/package/tiralo_*_*.deb 2>/dev/null)
    [ -f "$deb" ] || { fail "package: no tiralo_<version>_<arch>.deb"; return; }
    [ "$(basename "$deb")" = "tiralo_$(dpkg-deb -f "$deb" Version)_$(dpkg --print-architecture).deb" ] ||
        fail "package: named $(basename "$deb")"
    [ "$(dpkg-deb -f "$deb" Package)" = tiralo ] || fail "package: Package field"
    [ "$(dpkg-deb -f "$deb" Section)" = sound ] || fail "package: Section is not sound"
    for field in Version Maintainer Description; do
        [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "package: no $field"
    done
    [ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 5 ] || fail "package: the description is not a real one"
    depends=$(dpkg-deb -f "$deb" Depends)
    for field in libsdl2-2.0-0 libasound2 libpulse0 "timgm6mb-soundfont | sf2-soundfont-gm" libfluidsynth3 libc6 libstdc++6; do
        grep -qF "$field" <<<"$depends" || fail "package: Depends lacks $field: $depends"
    done
    dpkg-deb -c "$deb" | awk '{ print $6 }' >"$tmp/files"
    for file in ./usr/bin/tiralo ./usr/lib/tiralo/DRV/CTMIDI.DRV ./usr/share/man/man1/tiralo.1.gz \
        ./usr/share/bash-completion/completions/tiralo ./usr/share/zsh/vendor-completions/_tiralo \
        ./usr/share/fish/vendor_completions.d/tiralo.fish ./usr/share/doc/tiralo/README.md \
        ./usr/share/doc/tiralo/driver/README.md ./usr/share/doc/tiralo/changelog.gz; do
        grep -qx "$file" "$tmp/files" || fail "package: no $file"
    done
    dpkg-deb -x "$deb" "$tmp/unpacked"
    plays_g3 unpacked "$tmp/unpacked/usr/bin/tiralo"
}
package

finish install_test
