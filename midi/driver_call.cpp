/*
 * Forwards each driver function through one stored entry pointer, with up to three register-sized
 * arguments; pointers travel as integer addresses. Until SetMidiDriver stores an entry, and after
 * DriverCallStart clears it, every call answers DriverNotSupported and calls nothing.
 */
#include "midi/driver_call.h"

namespace {
struct DriverCallState {
    MidiDriverEntryFn MidiDriver = nullptr;
};
DriverCallState S;

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }
}  // namespace

void DriverCallStart() { S.MidiDriver = nullptr; }
void SetMidiDriver(MidiDriverEntryFn entry) { S.MidiDriver = entry; }

uint16_t DriverCall(DriverFunction function, uintptr_t ax, uintptr_t dx, uintptr_t cx)
{
    if (S.MidiDriver == nullptr) return DriverNotSupported;
    // The function number goes as its 16-bit value, and the driver's answer comes back unchanged.
    return S.MidiDriver(static_cast<uint16_t>(function), ax, dx, cx);
}

uint16_t DriverVersion() { return DriverCall(DriverFunction::Version); }
uint16_t DriverSetMidi(const char* text) { return DriverCall(DriverFunction::SetMidi, Address(text)); }
uint16_t DriverSetBlaster(const char* text) { return DriverCall(DriverFunction::SetBlaster, Address(text)); }
uint16_t DriverInit() { return DriverCall(DriverFunction::Init); }
uint16_t DriverTerminate() { return DriverCall(DriverFunction::Terminate); }
uint16_t DriverAfterInit() { return DriverCall(DriverFunction::AfterInit); }
uint16_t DriverSetStatusWord(uint16_t* statusWord)
{
    return DriverCall(DriverFunction::SetStatusWord, Address(statusWord));
}
uint16_t DriverSetSong(const uint8_t* image) { return DriverCall(DriverFunction::SetSong, Address(image)); }
uint16_t DriverPlay() { return DriverCall(DriverFunction::Play); }
uint16_t DriverStop() { return DriverCall(DriverFunction::Stop); }
uint16_t DriverShortMessage(uint16_t status, uint16_t data1, uint16_t data2)
{
    return DriverCall(DriverFunction::ShortMessage, status, data1, data2);
}

const char* ZeroTerminate(CountedText& text)
{
    // A zero is written at chars[length], one past the text, so the text needs room for it; the
    // pointer is only good while text lives.
    text.chars[text.length] = 0;
    return reinterpret_cast<const char*>(text.chars.data());
}
