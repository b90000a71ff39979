#include "app/system_start.h"

#include "console/idle_monitor.h"
#include "library/identity.h"
#include "library/midi_file_writer.h"
#include "library/play_settings.h"
#include "midi/driver_call.h"
#include "midi/sound_card.h"
#include "platform/platform.h"
#include "platform/runtime.h"

void SystemStart()
{
    RuntimeStart();
    // The speaker's output gets ready while the console starts (a terminal
    // answers a cursor query meanwhile). With a card described the driver
    // connects on its own: a connection made for the speaker would go unused
    // (but for a fallback, which then connects when it opens) and take time
    // from the driver's start.
    if (!SoundCardDescribed()) SpeakerPrepare();
    ConsoleStart();
    MouseStart();
    IdleInit();
    BuildTagsStart();
    DriverCallStart();
    // Module state a program start finds as compiled in; a test run needs it set again.
    PlaySettingsStart();
    MidiFileStart();
}
