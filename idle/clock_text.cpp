// The time of day and the texts of the clock.
#include <string>

#include "app/listing.h"
#include "idle/idle_monitor.h"
#include "platform/platform.h"

// Milliseconds since midnight, to the hundredth: 1:02:03.45 gives ((1*60+2)*60+3)*1000+45*10 =
// 3723450.
int32_t MillisecondsOfDay()
{
    const DosTime t = TimeOfDay();
    return ((int32_t{t.hours} * 60 + t.minutes) * 60 + t.seconds) * 1000 + int32_t{t.hundredths} * 10;
}

CountedText NumberToText(int32_t n) { return MakeText(std::to_string(n)); }

CountedText LeftPad(const CountedText& text, uint8_t fill, uint8_t width)
{
    // Text already at or beyond width comes back unchanged and is never cut.
    if (text.length >= width) return text;
    return Join(RepeatChar(fill, static_cast<int16_t>(width - text.length)), text);
}
