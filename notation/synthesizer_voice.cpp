/*
 * Sends notes and program changes to the MIDI driver and writes the same events to the MIDI file:
 * NotePlay in real time and RecordNote afterwards, both mapping notes through MidiKey.
 */
#include "notation/synthesizer_voice.h"

#include "library/midi_file_writer.h"
#include "midi/driver_call.h"
#include "midi/sound_card.h"
#include "platform/platform.h"

namespace {
constexpr uint8_t Velocity = 127;

uint8_t MidiKey(int16_t octave, int16_t noteIndex)
{
    // NoteIndex 13 is one key above the H of the same octave: octave 4 gives 71 for H and 72 for
    // 13.
    if (noteIndex <= 12) return MidiKeyTable[octave][noteIndex - 1];
    return static_cast<uint8_t>(MidiKeyTable[octave][11] + 1);
}
}  // namespace

void NotePlay(uint16_t channel, int16_t octave, int16_t noteIndex, uint16_t durationMs)
{
    // Without a driver, it returns at once, with no delay.
    if (!DriverActive()) return;
    DriverShortMessage(NoteOnStatus | channel, MidiKey(octave, noteIndex), Velocity);
    DelayMs(durationMs);
    DriverShortMessage(NoteOffStatus | channel, MidiKey(octave, noteIndex), Velocity);
}

void ProgramChange(int16_t program)
{
    if (program < 0 || program > 127) return;
    DriverShortMessage(ProgramChangeStatus, static_cast<uint16_t>(program), 0);
    MidiFileMessage(ProgramChangeStatus, static_cast<uint8_t>(program), 0);
}

void RecordNote(int16_t octave, int16_t noteIndex, uint16_t durationMs)
{
    MidiFileMessage(NoteOnStatus, MidiKey(octave, noteIndex), Velocity);
    // The time between note on and note off gives the note its length in the file.
    MidiFileTime(durationMs);
    MidiFileMessage(NoteOffStatus, MidiKey(octave, noteIndex), Velocity);
}

void RecordStartProgram() { MidiFileMessage(ProgramChangeStatus, StartProgram, 0); }
