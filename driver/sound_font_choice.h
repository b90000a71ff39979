// Which SoundFont the driver loads when it starts.
#pragma once
#include <array>
#include <span>
#include <string>
#include <string_view>

// The system's General MIDI sets, in the order they are tried: Debian's
// default-GM.sf2 alternative (it points at the best set installed, FluidR3
// over TimGM6mb), then TimGM6mb itself.
inline constexpr std::array<std::string_view, 2> SystemSoundFonts = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
};

// named (FONT: of the MIDI text) when it is not empty, whether or not it
// exists; else CTMIDI.SF2 in driverFolder (ending in '/', or empty for none)
// when that is a regular file; else the first of systemFonts that is one;
// else the last of systemFonts, which then fails to load.
[[nodiscard]] std::string ChooseSoundFont(std::string_view named, std::string_view driverFolder,
                                          std::span<const std::string_view> systemFonts);
