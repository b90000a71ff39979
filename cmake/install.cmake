# What `cmake --install` puts where, under GNU's folder names: the program;
# the driver in a card software folder of its own, so that
# SOUND=<prefix>/lib/tiralo finds it as <prefix>/lib/tiralo/DRV/CTMIDI.DRV;
# the manual page; the shell completions where each shell looks for them; the
# documents, in the folders their links expect.
include(GNUInstallDirs)

# Fixed rather than CMAKE_INSTALL_LIBDIR: the folder is what users write in
# SOUND, so it stays the same on every architecture.
set(TIRALO_INSTALL_SOUNDDIR lib/tiralo)

install(TARGETS tiralo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ctmidi_driver LIBRARY DESTINATION ${TIRALO_INSTALL_SOUNDDIR}/DRV)
install(FILES ${CMAKE_SOURCE_DIR}/docs/tiralo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${COMPLETIONS}/tiralo.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME tiralo)
install(FILES ${COMPLETIONS}/_tiralo DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${COMPLETIONS}/tiralo.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/driver/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/driver)
install(FILES ${CMAKE_SOURCE_DIR}/library/SOURCES.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/library)
install(FILES ${CMAKE_SOURCE_DIR}/midi/images/SOURCES.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/midi/images)
