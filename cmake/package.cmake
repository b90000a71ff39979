# `cpack -G DEB` in the build folder makes tiralo_<version>_<arch>.deb from
# the install rules, installed under /usr. Its Depends: what the program and
# the driver link (found by dpkg-shlibdeps), what both open with dlopen when
# sound is first wanted (PulseAudio, SDL2, ALSA), and a General MIDI
# SoundFont for the driver.
set(TIRALO_PACKAGE_MAINTAINER "TIRALO developers <tiralo@invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tiralo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tune player for shell scripts, with a song library")
# Debian's extended description: lines of at most 80 columns, " ." between paragraphs.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "TIRALO plays a tune from the command line, so that a script or batch"
  "job can say that it is done: make && tiralo yesterday. Tunes are written"
  "in a short letter notation (tiralo G3EGEGE) or chosen by title from a"
  "built-in library of 49 songs, whose lyrics appear in the terminal in time"
  "with the melody."
  "."
  "Notes sound as square waves, like a PC speaker, on the default sound"
  "device, or are written to a WAV file. With the environment variables"
  "SOUND, MIDI and BLASTER set, a General MIDI synthesizer (FluidSynth with"
  "a SoundFont) plays instead, with 18 further songs from MIDI files built"
  "into the program. A clock and a screen blanker run while it plays; any"
  "key stops the music.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TIRALO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0, libasound2, libpulse0, timgm6mb-soundfont | sf2-soundfont-gm")
# Debian's form of the staged files: a compressed manual page and changelog.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/package_staging.cmake)
set(CPACK_TIRALO_MAN_PAGE ${CMAKE_INSTALL_MANDIR}/man1/tiralo.1)
set(CPACK_TIRALO_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
include(CPack)
