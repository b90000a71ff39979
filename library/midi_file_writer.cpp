#include "library/midi_file_writer.h"

#include <array>
#include <initializer_list>

#include "platform/platform.h"
#include "platform/runtime.h"
#include "text/cp437.h"

namespace {
constexpr uint16_t TicksPerQuarter = 500;
constexpr uint32_t MicrosecondsPerQuarter = 500'000;  // with 500 ticks: 1 ms per tick
constexpr uint32_t TrackLengthOffset = 18;            // in the MTrk chunk header
constexpr uint32_t TrackDataOffset = 22;
constexpr uint32_t LongestDelta = 0x0FFFFFFF;                            // four bytes of variable-length quantity
constexpr uint8_t ProgramChangeKind = 0xC0, ChannelPressureKind = 0xD0;  // the messages with one data byte
constexpr uint8_t Meta = 0xFF, TrackNameMeta = 0x03, LyricMeta = 0x05, TempoMeta = 0x51, EndOfTrackMeta = 0x2F;

struct MidiFileState {
    bool MidiFileOpen = false;
    int MidiClauseFile = -1;
    bool imageWhole = false;  // an embedded song's image is the file
    uint64_t nowMs = 0;       // the play's timeline
    uint64_t lastEventMs = 0;
    uint32_t eventsEnd = TrackDataOffset;  // where the end-of-track event stands
    ExitProc savedExitHook = nullptr;
};
MidiFileState S;

// One event and the end of track after it; fixed room, nothing is allocated
// while playing (the longest event is a meta event of a 257-character text).
struct Bytes {
    std::array<uint8_t, 288> at{};
    size_t size = 0;
    void Put(uint8_t byte) { at[size++] = byte; }
    void Put(std::initializer_list<uint8_t> bytes)
    {
        for (const uint8_t byte : bytes) Put(byte);
    }
};

void PutDelta(Bytes& bytes, uint64_t ms)
{
    const uint32_t ticks = ms > LongestDelta ? LongestDelta : static_cast<uint32_t>(ms);
    int groups = 1;
    while (groups < 4 && (ticks >> (7 * groups)) != 0) ++groups;
    for (int i = groups - 1; i >= 0; --i)
        bytes.Put(static_cast<uint8_t>((ticks >> (7 * i) & 0x7F) | (i > 0 ? 0x80 : 0)));
}

void PutBigEndian(Bytes& bytes, uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) bytes.Put(static_cast<uint8_t>(value >> (8 * i)));
}

// Writes the event (with its delta time; none for a rest) where the end of the
// track stood, a new end of track after it, then the track's length: the file
// is a whole song again.
void Write(Bytes bytes)
{
    const size_t eventSize = bytes.size;
    PutDelta(bytes, S.nowMs - S.lastEventMs);
    bytes.Put({Meta, EndOfTrackMeta, 0});
    if (!FileWriteAt(S.MidiClauseFile, S.eventsEnd, bytes.at.data(), bytes.size)) return;
    const auto trackEnd = static_cast<uint32_t>(S.eventsEnd + bytes.size);
    S.eventsEnd += static_cast<uint32_t>(eventSize);
    Bytes length;
    PutBigEndian(length, trackEnd - TrackDataOffset, 4);
    static_cast<void>(FileWriteAt(S.MidiClauseFile, TrackLengthOffset, length.at.data(), length.size));
}

bool Recording() { return S.MidiFileOpen && !S.imageWhole; }

// An event at the timeline's present: its delta time, then the bytes.
Bytes EventNow()
{
    Bytes event;
    PutDelta(event, S.nowMs - S.lastEventMs);
    S.lastEventMs = S.nowMs;
    return event;
}

void TextEvent(uint8_t type, const CountedText& text)
{
    Bytes event = EventNow();
    event.Put({Meta, type});
    PutDelta(event, text.length);
    // Latin-1, the character set MIDI players assume for text beyond ASCII.
    for (const char c : text.View()) {
        const uint32_t codePoint = Cp437ToUnicode(static_cast<uint8_t>(c));
        event.Put(codePoint <= 0xFF ? static_cast<uint8_t>(codePoint) : uint8_t{'?'});
    }
    Write(event);
}
}  // namespace

void MidiFileStart() { S = MidiFileState{}; }

void MidiFileBegin(int file)
{
    S = MidiFileState{};
    S.MidiClauseFile = file;
    S.MidiFileOpen = true;
    Bytes header;
    header.Put({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1});  // format 0, one track
    PutBigEndian(header, TicksPerQuarter, 2);
    header.Put({'M', 'T', 'r', 'k', 0, 0, 0, 0});
    if (!FileWriteAt(file, 0, header.at.data(), header.size)) {  // no file that takes bytes at a place
        FileClose(file);
        S = MidiFileState{};
        return;
    }
    Bytes tempo = EventNow();
    tempo.Put({Meta, TempoMeta, 3});
    PutBigEndian(tempo, MicrosecondsPerQuarter, 3);
    Write(tempo);
    S.savedExitHook = ExitHook();
    SetExitHook(MidiFileEnd);
}

void MidiFileMessage(uint8_t status, uint8_t data1, uint8_t data2)
{
    if (!Recording()) return;
    Bytes event = EventNow();
    event.Put({status, data1});
    const uint8_t kind = status & 0xF0;
    if (kind != ProgramChangeKind && kind != ChannelPressureKind) event.Put(data2);
    Write(event);
}

void MidiFileTime(uint16_t lengthMs)
{
    if (!Recording() || lengthMs == 0) return;
    S.nowMs += lengthMs;
    Write(Bytes{});
}

void MidiFileTrackName(const CountedText& title)
{
    if (Recording()) TextEvent(TrackNameMeta, title);
}

void MidiFileLyric(const CountedText& fragment)
{
    if (!Recording()) return;
    const bool endsLine = fragment.At(fragment.length) == '.';
    TextEvent(LyricMeta, Join(fragment, endsLine ? " \r" : " "));
}

void MidiFileImage(const uint8_t* image, size_t size)
{
    if (!Recording()) return;
    S.imageWhole = FileWriteAt(S.MidiClauseFile, 0, image, size);
}

void MidiFileEnd()
{
    if (!S.MidiFileOpen) return;
    SetExitHook(S.savedExitHook);
    if (!S.imageWhole) Write(Bytes{});
    FileClose(S.MidiClauseFile);
    S = MidiFileState{};
}
