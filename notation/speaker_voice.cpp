#include "notation/speaker_voice.h"

#include "notation/frequency_table.h"
#include "platform/platform.h"

uint16_t SpeakerHz(int octaveIndex, int noteIndex)
{
    if (noteIndex <= 12) return FrequencyTable[octaveIndex][noteIndex - 1] / 10;
    // The C above octave 7 is not in the table: it is twice the C of octave 7.
    if (octaveIndex == 7) return FrequencyTable[7][0] * 2 / 10;
    return FrequencyTable[octaveIndex + 1][0] / 10;
}

void SpeakerNote(uint16_t hz, uint16_t lengthMs, uint16_t dotMs)
{
    if (hz != 0) SpeakerOn(hz);
    DelayMs(lengthMs);
    if (dotMs != 0) DelayMs(dotMs);
    SpeakerOff();
}
