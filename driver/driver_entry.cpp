// CTMIDI.DRV's one entry: the driver functions the program calls, numbered as
// in its driver-call table, each answering a 16-bit result.
#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/driver_settings.h"
#include "driver/midi_image.h"
#include "driver/sound_font_choice.h"
#include "driver/synth_engine.h"
#include "midi/driver_interface.h"

namespace {

struct {
    MidiSettings midi;  // from function 1; used by the next init
} D;

// The folder this driver file was loaded from, ending in '/'; empty when unknown.
std::string DriverFolder()
{
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&DriverFolder), &self) == 0 || self.dli_fname == nullptr) return {};
    std::string_view driverPath = self.dli_fname;
    size_t slash = driverPath.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(driverPath.substr(0, slash + 1));
}

std::string SoundFontPath() { return ChooseSoundFont(D.midi.soundFont, DriverFolder(), SystemSoundFonts); }

std::string_view TextAt(uintptr_t address)
{
    return address == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(address));
}

uint16_t Answer(bool ok) { return ok ? DriverDone : DriverRefused; }

uint16_t SetSong(uintptr_t address)
{
    const auto* image = reinterpret_cast<const uint8_t*>(address);
    size_t length = MidiImageLength(image);
    if (length == 0) return DriverRefused;
    EngineSetSong(image, length);
    return DriverDone;
}

}  // namespace

// An address comes whole in ax; the short message's status and data bytes in
// ax, dx, cx. Function 5 (AfterInit) resets the synthesizer.
extern "C" __attribute__((visibility("default"))) uint16_t MidiDriverEntry(uint16_t function, uintptr_t ax,
                                                                           uintptr_t dx, uintptr_t cx)
{
    switch (static_cast<DriverFunction>(function)) {
    case DriverFunction::Version: return DriverVersionOne;
    case DriverFunction::SetMidi: return Answer(ax != 0 && ParseMidiText(TextAt(ax), D.midi));
    case DriverFunction::SetBlaster: return Answer(ax != 0 && BlasterTextAccepted(TextAt(ax)));
    case DriverFunction::Init: return Answer(EngineStart(SoundFontPath().c_str(), D.midi.gsBankSelect));
    case DriverFunction::Terminate: EngineStop(); return DriverDone;
    case DriverFunction::AfterInit:
        if (!EngineRunning()) return DriverRefused;
        EngineReset();
        return DriverDone;
    case DriverFunction::SetStatusWord:
        if (!EngineRunning() || ax == 0) return DriverRefused;
        EngineSetStatusWord(reinterpret_cast<uint16_t*>(ax));
        return DriverDone;
    case DriverFunction::SetSong: return EngineRunning() ? SetSong(ax) : DriverRefused;
    case DriverFunction::Play: return Answer(EngineRunning() && EnginePlay());
    case DriverFunction::Stop:
        if (EngineRunning()) EngineStopSong();
        return DriverDone;
    case DriverFunction::ShortMessage:
        return Answer(EngineRunning() && ax <= 0xFF && dx <= 0xFF && cx <= 0xFF &&
                      EngineShortMessage(static_cast<uint8_t>(ax), static_cast<uint8_t>(dx), static_cast<uint8_t>(cx)));
    default: return DriverNotSupported;
    }
}
