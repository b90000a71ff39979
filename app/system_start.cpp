#include "app/system_start.h"

#include "console/idle_monitor.h"
#include "library/identity.h"
#include "library/midi_file_writer.h"
#include "library/play_settings.h"
#include "midi/driver_call.h"
#include "platform/platform.h"
#include "platform/runtime.h"

void SystemStart()
{
    RuntimeStart();
    ConsoleStart();
    MouseStart();
    IdleInit();
    BuildTagsStart();
    DriverCallStart();
    // Module state a program start finds as compiled in; a test run needs it set again.
    PlaySettingsStart();
    MidiFileStart();
}
