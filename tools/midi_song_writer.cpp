/*
 * Turns a SongData into a standard MIDI file image. EncodeSong writes the MThd header, then a
 * note-less track of the song's meta events, then one track per TrackData. PutTrackChunk sorts
 * each track's timed events by tick, rank and sequence, writes the opening events at delta 0, then
 * every event with its delta from the one before, and ends with end-of-track at song.endTick. The
 * meta events are copied into every track, so each one carries the same time signatures and tempi.
 */
#include "midi_song_writer.h"

#include <algorithm>
#include <tuple>

namespace {

// Sorted by (tick, rank, sequence). A note's on and off share one sequence, so at one tick a note
// that ends is switched off before any note starts.
struct TimedEvent {
    uint32_t tick;
    int rank;  // at one tick: note offs, then meta events, then note ons
    uint32_t sequence;
    std::vector<uint8_t> bytes;
};

// Collects 7-bit groups low first, then writes them high first with bit 7 set on all but the last.
// For example, 200 gives groups 0x48 and 0x01, written as 0x81 0x48; zero gives the single byte
// 0x00.
void PutVariableLength(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1) out.push_back(static_cast<uint8_t>(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

// Most significant byte first; bits above the requested width are dropped.
void PutBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Opening events at tick 0 first, then the rest by tick and rank.
void PutTrackChunk(std::vector<uint8_t>& out, const std::vector<std::vector<uint8_t>>& opening,
                   std::vector<TimedEvent> events, uint32_t endTick)
{
    std::sort(events.begin(), events.end(), [](const TimedEvent& a, const TimedEvent& b) {
        return std::tie(a.tick, a.rank, a.sequence) < std::tie(b.tick, b.rank, b.sequence);
    });
    std::vector<uint8_t> body;
    for (const auto& bytes : opening) {
        body.push_back(0);
        body.insert(body.end(), bytes.begin(), bytes.end());
    }
    uint32_t now = 0;
    for (const auto& event : events) {
        PutVariableLength(body, event.tick - now);
        body.insert(body.end(), event.bytes.begin(), event.bytes.end());
        now = event.tick;
    }
    // endTick must not lie before the last event's tick, or this unsigned difference wraps.
    PutVariableLength(body, endTick - now);
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    PutBigEndian(out, static_cast<uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
}

std::vector<TimedEvent> MetaEvents(const SongData& song)
{
    std::vector<TimedEvent> events;
    for (const auto& meta : song.metas)
        events.push_back({meta.tick, 1, static_cast<uint32_t>(events.size()), meta.bytes});
    return events;
}

}  // namespace

MetaData TimeSignatureMeta(uint32_t tick, uint8_t numerator)
{
    // Denominator 2^2 = quarter, 96 MIDI clocks per click, 8 thirty-seconds per quarter.
    return {tick, {0xFF, 0x58, 0x04, numerator, 0x02, 0x60, 0x08}};
}

// Only the low 24 bits fit the three data bytes. For example, 500000 is 0x07A120, written as 07 A1
// 20.
MetaData TempoMeta(uint32_t tick, uint32_t microsPerQuarter)
{
    return {tick,
            {0xFF, 0x51, 0x03, static_cast<uint8_t>(microsPerQuarter >> 16),
             static_cast<uint8_t>(microsPerQuarter >> 8), static_cast<uint8_t>(microsPerQuarter)}};
}

std::vector<uint8_t> EncodeSong(const SongData& song)
{
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    PutBigEndian(out, static_cast<uint32_t>(song.tracks.size() + 1), 2);
    PutBigEndian(out, TicksPerQuarter, 2);
    PutTrackChunk(out, {}, MetaEvents(song), song.endTick);
    for (const auto& track : song.tracks) {
        std::vector<std::vector<uint8_t>> opening;
        if (!track.name.empty()) {
            std::vector<uint8_t> name = {0xFF, 0x03};
            PutVariableLength(name, static_cast<uint32_t>(track.name.size()));
            name.insert(name.end(), track.name.begin(), track.name.end());
            opening.push_back(name);
        }
        const uint8_t channel = track.channel;
        // Bank select (controller 0, value 0) is sent for every track, on bankChannel, which may
        // differ from the note channel.
        opening.push_back({static_cast<uint8_t>(0xB0 | track.bankChannel), 0, 0});
        if (track.program >= 0)
            opening.push_back({static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(track.program)});
        const std::pair<int, uint8_t> controllers[] = {{track.pan, 10}, {track.reverb, 91}, {track.chorus, 93}};
        for (const auto& [value, number] : controllers)
            if (value >= 0)
                opening.push_back({static_cast<uint8_t>(0xB0 | channel), number, static_cast<uint8_t>(value)});
        std::vector<TimedEvent> events = MetaEvents(song);
        for (const auto& note : track.notes) {
            const auto sequence = static_cast<uint32_t>(events.size());
            // The off lands at tick + length with release velocity 64. With a length of 0, the off
            // (rank 0) would sort before its own on (rank 2), which is why a length must be at
            // least 1.
            events.push_back({note.tick, 2, sequence, {static_cast<uint8_t>(0x90 | channel), note.key, note.velocity}});
            events.push_back(
                {note.tick + note.length, 0, sequence, {static_cast<uint8_t>(0x80 | channel), note.key, 64}});
        }
        PutTrackChunk(out, opening, std::move(events), song.endTick);
    }
    return out;
}
