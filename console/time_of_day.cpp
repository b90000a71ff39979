// The time of day, as the clock reads it.
#include "console/idle_monitor.h"
#include "platform/platform.h"

int32_t MillisecondsOfDay()
{
    const DosTime t = TimeOfDay();
    return ((int32_t{t.hours} * 60 + t.minutes) * 60 + t.seconds) * 1000 + int32_t{t.hundredths} * 10;
}
