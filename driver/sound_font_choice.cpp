/*
 * Chooses the SoundFont path in a fixed order of preference: a name that was given, then
 * CTMIDI.SF2 beside the driver, then the first system font that is a regular file.
 */
#include "driver/sound_font_choice.h"

#include <sys/stat.h>

namespace {

constexpr std::string_view SoundFontBesideDriver = "CTMIDI.SF2";

// A link counts as what it points at, so a dangling alternative is passed over.
[[nodiscard]] bool IsRegularFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string ChooseSoundFont(std::string_view named, std::string_view driverFolder,
                            std::span<const std::string_view> systemFonts)
{
    if (!named.empty()) return std::string(named);
    if (!driverFolder.empty()) {
        std::string beside = std::string(driverFolder) + std::string(SoundFontBesideDriver);
        if (IsRegularFile(beside)) return beside;
    }
    for (std::string_view font : systemFonts)
        if (IsRegularFile(std::string(font))) return std::string(font);
    // With nothing found the last system entry still comes back, so the load fails on it. An empty
    // list gives the empty path.
    return systemFonts.empty() ? std::string() : std::string(systemFonts.back());
}
