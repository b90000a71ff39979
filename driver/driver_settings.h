// The driver's two setting texts: BLASTER (the card's resources) and MIDI (how
// the synthesizer plays). Both are blank-separated fields; README.md defines them.
#pragma once
#include <string>
#include <string_view>

struct MidiSettings {
    bool gsBankSelect = false;  // MODE:1; otherwise General MIDI bank select
    std::string soundFont;      // FONT:, as UTF-8; empty for the default search
};

// True when every field of text is a known letter with an allowed value and
// the port (A) is among them.
[[nodiscard]] bool BlasterTextAccepted(std::string_view text);
// True when every field of text is a known KEY:VALUE; then settings holds
// them (defaults for the fields text lacks). On false, settings is unchanged.
[[nodiscard]] bool ParseMidiText(std::string_view text, MidiSettings& settings);
