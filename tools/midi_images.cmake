# Generator of the 18 embedded MIDI images (midi/images/songNN.mid, kept in the
# repository). The normal build only compiles it; `cmake --build <dir> --target
# midi_images` composes the songs anew and rewrites the files.
add_executable(make_midi_images
    ${CMAKE_CURRENT_LIST_DIR}/make_midi_images.cpp
    ${CMAKE_CURRENT_LIST_DIR}/midi_songs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/midi_composer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/midi_song_writer.cpp)

add_custom_target(midi_images
    COMMAND make_midi_images ${CMAKE_CURRENT_LIST_DIR}/../midi/images
    DEPENDS make_midi_images
    COMMENT "Composing the embedded MIDI images into midi/images"
    VERBATIM)
