#include "midi/sound_card.h"

#include <string_view>

#include "console/idle_monitor.h"
#include "midi/driver_call.h"
#include "platform/platform.h"
#include "platform/runtime.h"

namespace {
struct SoundCardState {
    bool DriverActive = false;
    void* DriverBlock = nullptr;  // the loaded driver module
    ExitProc MidiSavedExitHook = nullptr;
};
SoundCardState S;

constexpr int MidiTextLength = 64;

MidiDriverEntryFn OpenIfFound(const CountedText& path)
{
    if (!FileFound(path)) return nullptr;
    MidiDriverEntryFn entry = nullptr;
    S.DriverBlock = ModuleOpen(path, &entry);
    return S.DriverBlock != nullptr ? entry : nullptr;
}
}  // namespace

bool DriverActive() { return S.DriverActive; }

MidiDriverEntryFn LoadDriverFile(const CountedText& fileName)
{
    S.DriverBlock = nullptr;
    SetHeapErrorReturnsNil();
    const CountedText sound = EnvironmentValue("SOUND");
    constexpr std::string_view DriverFolder = "/DRV/";
    // A path that does not fit a text is never cut: a cut one names another
    // file (one an attacker may have planted). It counts as no file.
    const bool fits = sound.length + DriverFolder.size() + fileName.length <= CountedText::Capacity;
    if (!sound.Empty() && fits) {
        // A file there that does not load counts as no file: the current
        // directory is tried next.
        const MidiDriverEntryFn entry = OpenIfFound(Join(Join(sound, DriverFolder), fileName));
        if (entry != nullptr) return entry;
    }
    return OpenIfFound(fileName);
}

uint16_t LoadMidiDriver(CountedText blaster)
{
    const MidiDriverEntryFn entry = LoadDriverFile(MakeText("CTMIDI.DRV"));
    if (entry == nullptr) return 1;
    SetMidiDriver(entry);
    if (DriverVersion() < DriverVersionOne) return 1;
    if (DriverSetBlaster(ZeroTerminate(blaster)) != DriverDone) return 1;
    CountedText midi = Part(EnvironmentValue("MIDI"), 1, MidiTextLength);
    if (!midi.Empty()) DriverSetMidi(ZeroTerminate(midi));
    return 0;
}

// Read in this order; the first one missing or empty ends the look.
bool SoundCardDescribed()
{
    return !EnvironmentValue("SOUND").Empty() && !EnvironmentValue("MIDI").Empty() &&
           !EnvironmentValue("BLASTER").Empty();
}

bool DetectSoundCard()
{
    S.DriverActive = false;
    S.DriverBlock = nullptr;
    if (SoundCardDescribed() && LoadMidiDriver(EnvironmentValue("BLASTER")) == 0 && DriverInit() == DriverDone) {
        S.DriverActive = true;
        DriverAfterInit();
        DriverShortMessage(ProgramChangeStatus, StartProgram, 0);
    }
    S.MidiSavedExitHook = ExitHook();
    SetExitHook(StopMidiDriver);
    return S.DriverActive;
}

void StopMidiDriver()
{
    IdleReset();
    SetExitHook(S.MidiSavedExitHook);
    if (S.DriverActive) {
        DriverTerminate();
        S.DriverActive = false;
    }
    if (S.DriverBlock != nullptr) {
        ModuleClose(S.DriverBlock);
        S.DriverBlock = nullptr;
        // The entry pointed into the unloaded module.
        SetMidiDriver(nullptr);
    }
}
