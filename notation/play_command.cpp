#include "notation/play_command.h"

#include "console/console.h"
#include "midi/sound_card.h"
#include "notation/note_interpreter.h"
#include "platform/platform.h"

namespace {
constexpr uint16_t SilentBuildBeepHz = 400;
constexpr uint16_t SilentBuildBeepMs = 400;
}  // namespace

uint8_t PlayCommand(bool showText, const CountedText& commandText)
{
    if (!SoundEnabled) {
        SpeakerOn(SilentBuildBeepHz);
        DelayMs(SilentBuildBeepMs);
        SpeakerOff();
        return WaitKeyOrButton();
    }
    const Voice voice = DetectSoundCard() ? Voice::Synthesizer : Voice::Speaker;
    // The play starts silent, and where its sound goes (a recording among
    // them) it starts here, also when no note sounds.
    if (voice == Voice::Speaker) SpeakerOff();
    const uint8_t stopKey = NoteInterpreter(showText, commandText, voice);
    StopMidiDriver();
    return stopKey;
}
