// The 18 embedded MIDI images, as compiled into the program, against the song
// table: each fault is reported with the song, the track and the field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "midi/embedded_images.h"

namespace {

// One row of the embedded song table and the sentences around it.
struct SongRow {
    const char* title;
    // Chunk count, including the first track, which may carry only metre and tempo.
    int tracks;
    // Exact image size in bytes.
    size_t bytes;
    uint32_t tempo;         // microseconds per quarter
    int beats, otherBeats;  // ordinary metre, the alternating one (0: none)
    int signatures, tempi;  // time signature and tempo events in the first track
    // Channels of the tracks that hold notes; the first track is not counted.
    std::set<int> noteChannels;
    std::map<int, std::vector<int>> programs;  // channel: programs of its tracks, ascending
    std::set<int> quietChannels;               // channels of the tracks without notes
    // Entry i names track i + 2.
    std::vector<std::string> names;            // per track after the first; "" or missing: no name
};

// Values from the embedded song table.
// clang-format off
const std::vector<SongRow> Table = {
    {"LIMELIGHT", 6, 3396, 649350, 4, 0, 1, 1, {0, 1, 3}, {{0, {56}}, {1, {73}}, {3, {37, 58}}}, {},
     {"Upper", "Upper1", "Lower", "Lower1", "Pedal"}},
    {"DANCING QUEEN", 8, 24553, 500000, 4, 0, 1, 1, {0, 1, 2}, {{0, {1, 42, 75}}, {1, {32, 40}}, {2, {114}}}, {6},
     {"Song", "Upper 1", "Upper 2", "Upper 3", "Lower", "Drum", ""}},
    {"NORWEGIAN WOOD", 4, 4485, 335570, 3, 0, 1, 1, {0, 1, 2}, {{0, {68}}, {1, {57}}, {2, {58}}}, {}, {}},
    {"TAXMAN", 6, 5500, 387596, 4, 0, 1, 1, {0, 1, 2, 3, 4}, {{0, {27}}, {1, {25}}, {2, {30}}, {3, {24}}, {4, {28}}}, {}, {}},
    {"COME TOGETHER", 6, 5837, 714285, 4, 0, 1, 1, {0, 1, 2, 3, 4}, {}, {}, {}},
    {"GET BACK", 5, 5236, 500000, 4, 0, 1, 1, {0, 2, 3}, {}, {1}, {}},
    {"CHIQUITITA", 5, 16231, 500000, 4, 5, 9, 1, {0, 1, 2, 3}, {{1, {68}}, {2, {69}}, {3, {33}}}, {}, {}},
    {"FROM BOTH SIDES NOW", 6, 6437, 362318, 4, 0, 1, 1, {0, 2, 3}, {{0, {48}}, {2, {24}}, {3, {43}}}, {1, 4}, {}},
    {"SWINGING SAFARI", 6, 5557, 344827, 4, 0, 1, 1, {0, 1, 2, 3, 4}, {{0, {75}}, {1, {73}}, {2, {73}}, {3, {36}}, {4, {38}}}, {}, {}},
    {"FERNANDO", 6, 14211, 438596, 4, 2, 7, 1, {0, 2, 4}, {}, {3}, {"No Name"}},
    {"PROUD MARY", 5, 5038, 295857, 4, 0, 1, 1, {0, 2, 3}, {{0, {75}}, {2, {73}}, {3, {36}}}, {1}, {}},
    {"THANK YOU FOR THE MUSIC", 6, 11649, 467289, 4, 0, 1, 1, {0, 1, 2, 4}, {{0, {68}}, {1, {105}}, {2, {17}}, {4, {16}}}, {3}, {}},
    {"IF I WERE A CARPENTER", 7, 6226, 500000, 4, 0, 1, 1, {0, 1}, {{0, {11, 25, 42, 65}}, {1, {14, 37}}}, {}, {}},
    {"FOR ONCE IN MY LIFE", 7, 9902, 500000, 4, 0, 1, 1, {0}, {{0, {19, 36, 42, 50, 105}}}, {}, {}},
    {"WHILE MY GUITAR GENTLY WEEPS", 6, 10820, 500000, 4, 0, 1, 2, {0, 1, 2, 9}, {{0, {29}}, {2, {30}}}, {4}, {}},
    {"SLOOP JOHN B", 4, 9853, 500000, 4, 0, 1, 1, {0, 1, 2}, {{0, {73}}, {1, {68}}, {2, {105}}}, {}, {}},
    {"BABY JANE", 6, 16065, 500000, 4, 0, 1, 1, {0, 1, 2, 3}, {{0, {73}}, {1, {68}}, {2, {75}}, {3, {43}}}, {4}, {}},
    {"MANDOLIN WIND", 6, 14080, 500000, 4, 0, 1, 1, {0, 1, 2, 3, 4}, {{2, {105}}}, {}, {}},
};
// clang-format on

struct Event {
    // Absolute tick: the sum of the deltas up to this event.
    uint32_t tick;
    std::vector<uint8_t> bytes;  // status byte and data; a meta event as FF, type, data
    // bytes[1] is the meta type because Parse removes the length byte.
    [[nodiscard]] bool Meta(uint8_t type) const { return bytes[0] == 0xFF && bytes[1] == type; }
    // High nibble of the status: 8 note off, 9 note on, B controller, C program change.
    [[nodiscard]] int Kind() const { return bytes[0] >> 4; }
    [[nodiscard]] int Channel() const { return bytes[0] & 0x0F; }
};

struct ParsedImage {
    int format = 0, trackCount = 0, division = 0;
    std::vector<std::vector<Event>> tracks;
};

// Big-endian value of n bytes; n must not exceed 4 for the result to fit.
uint32_t Big(const uint8_t* p, int n)
{
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) value = value << 8 | p[i];
    return value;
}

// Strict reader of the one shape the images have; "" or the first fault.
std::string Parse(const uint8_t* data, size_t size, ParsedImage& image)
{
    // The header must be 14 bytes: MThd, length 6, then format, track count and division, two
    // bytes each.
    if (size < 14 || std::string(data, data + 4) != "MThd" || Big(data + 4, 4) != 6) return "no 6-byte MThd header";
    image.format = static_cast<int>(Big(data + 8, 2));
    image.trackCount = static_cast<int>(Big(data + 10, 2));
    image.division = static_cast<int>(Big(data + 12, 2));
    size_t at = 14;
    // Chunks are read until the image ends, and each must be MTrk. Their number is compared with
    // the header only later, in CheckImage.
    while (at < size) {
        const std::string where = "track " + std::to_string(image.tracks.size() + 1) + ": ";
        if (size - at < 8 || std::string(data + at, data + at + 4) != "MTrk") return where + "no MTrk chunk";
        const size_t end = at + 8 + Big(data + at + 4, 4);
        if (end > size) return where + "chunk length past the end of the image";
        at += 8;
        std::vector<Event> events;
        uint32_t tick = 0;
        bool ended = false;
        while (at < end) {
            if (ended) return where + "events after end of track";
            uint32_t delta = 0;
            int length = 0;
            // A first delta byte of 80 carries no value bits, a padded form that is rejected. Only
            // the first byte is checked this way.
            if (data[at] == 0x80) return where + "delta time not in its shortest form";
            do {
                // A delta may take at most four bytes and must not run past the chunk.
                if (at >= end || ++length > 4) return where + "bad delta time";
                delta = delta << 7 | (data[at] & 0x7F);
            } while (data[at++] & 0x80);
            tick += delta;
            if (at >= end) return where + "event cut off";
            const uint8_t status = data[at];
            // Every event must carry its own status byte; a data byte here means running status.
            if (status < 0x80) return where + "running status at tick " + std::to_string(tick);
            size_t count;
            if (status == 0xFF) {
                // Only one-byte meta lengths below 128 are allowed, so a meta event spans FF,
                // type, length and that many data bytes; a tempo takes 3 + 3 = 6 bytes.
                if (end - at < 3 || data[at + 2] >= 0x80) return where + "bad meta event";
                count = 3 + data[at + 2];
                ended = data[at + 1] == 0x2F;
            } else if (status >= 0xF0) {
                return where + "system exclusive or system message";
            } else {
                // Program change and channel pressure have one data byte; every other channel
                // message has two.
                count = (status >> 4) == 0xC || (status >> 4) == 0xD ? 2 : 3;
                // This check stops at the chunk's end; a message cut short is caught just below.
                for (size_t i = 1; i < count && at + i < end; ++i)
                    if (data[at + i] >= 0x80) return where + "data byte above 127";
            }
            if (end - at < count) return where + "event cut off";
            Event event{tick, {data + at, data + at + count}};
            // Without its length byte a meta event keeps FF, type and data, so a tempo is 5 bytes
            // and a time signature 6, the sizes CheckFirstTrack expects.
            if (status == 0xFF) event.bytes.erase(event.bytes.begin() + 2);  // the one-byte length
            events.push_back(event);
            at += count;
        }
        // A track is kept only if it ended, and the end event is stored, so no parsed track is
        // empty and track[0] and back() always exist.
        if (!ended) return where + "no end of track";
        image.tracks.push_back(events);
    }
    return "";
}

// Faults in the order found, plus the play length CheckImage computes.
struct Report {
    std::vector<std::string> problems;
    double seconds = 0;
    void Add(const std::string& text) { problems.push_back(text); }
    // When the values differ, only the field's name is recorded, not the values.
    template <typename T>
    void Expect(const std::string& field, const T& actual, const T& expected)
    {
        if (!(actual == expected)) Add(field);
    }
};

// Meta text: the bytes after FF and type.
std::string Name(const Event& e) { return std::string(e.bytes.begin() + 2, e.bytes.end()); }

// The first track may hold only time signatures, tempi and its end. Each signature must be n/4 and
// each tempo must equal the table's.
void CheckFirstTrack(const SongRow& row, const std::vector<Event>& track, Report& report)
{
    std::vector<int> numerators;
    std::vector<uint32_t> tempoTicks;
    for (const Event& e : track) {
        if (e.Meta(0x58)) {
            numerators.push_back(e.bytes[2]);
            // Six bytes: FF, 58 and four data bytes. The denominator is written as the power of
            // two, so 2 stands for a quarter.
            if (e.bytes.size() != 6 || e.bytes[3] != 2 || e.bytes[4] != 96 || e.bytes[5] != 8)
                report.Add("first track: time signature at tick " + std::to_string(e.tick) +
                           " is not n/4 with 96 clocks per click and 8 thirty-seconds per quarter");
        } else if (e.Meta(0x51)) {
            tempoTicks.push_back(e.tick);
            if (e.bytes.size() != 5 || Big(e.bytes.data() + 2, 3) != row.tempo)
                report.Add("first track: tempo at tick " + std::to_string(e.tick) + " is not " +
                           std::to_string(row.tempo));
        } else if (!e.Meta(0x2F)) {
            report.Add("first track: event other than time signature, tempo and end of track");
        }
    }
    // Order matters: the signature comes first and the tempo second, both at tick 0.
    if (track.size() < 2 || !track[0].Meta(0x58) || !track[1].Meta(0x51) || track[1].tick != 0)
        report.Add("first track: does not open with time signature and tempo at tick 0");
    // Numerators alternate between the ordinary and the alternating metre: 9 signatures of 4 and 5
    // give 4 5 4 5 4 5 4 5 4.
    std::vector<int> expected(static_cast<size_t>(row.signatures), row.beats);
    for (size_t i = 1; i < expected.size(); i += 2) expected[i] = row.otherBeats;
    report.Expect("first track: time signatures (count or numerators)", numerators, expected);
    // With two tempi the second must come after tick 0. The count check comes first, which keeps
    // tempoTicks[1] in range.
    if (static_cast<int>(tempoTicks.size()) != row.tempi || (row.tempi == 2 && tempoTicks[1] == 0))
        report.Add("first track: " + std::to_string(tempoTicks.size()) + " tempo events, table " +
                   std::to_string(row.tempi));
}

// Checks one track after the first and adds what it finds to the maps and counts shared by all the
// image's tracks.
void CheckTrack(int song, const SongRow& row, size_t index, const std::vector<Event>& track,
                const std::vector<Event>& metas, Report& report, std::map<int, std::vector<int>>& programs,
                std::set<int>& noteChannels, std::multiset<int>& quietChannels, int& withControllers)
{
    const std::string where = "track " + std::to_string(index + 1) + ": ";
    size_t at = 0;
    // index is at least 1, so index - 1 picks the names entry; a missing or empty entry means the
    // track has no name.
    const std::string name = index - 1 < row.names.size() ? row.names[index - 1] : "";
    if (!name.empty()) {
        if (!track[0].Meta(0x03) || Name(track[0]) != name) report.Add(where + "track name is not \"" + name + "\"");
        else ++at;
    }
    if (track[0].Meta(0x03) && name.empty()) report.Add(where + "track name where the table has none");
    // A name event is skipped whether or not it matched.
    if (track[0].Meta(0x03)) at = 1;
    // Next must come a bank select, controller 0 with value 0, at tick 0. Without it the rest of
    // the track is not checked.
    const Event* bank = at < track.size() ? &track[at] : nullptr;
    if (bank == nullptr || bank->tick != 0 || bank->Kind() != 0xB || bank->bytes[1] != 0 || bank->bytes[2] != 0) {
        report.Add(where + "no bank select 0 at tick 0 after the name");
        return;
    }
    ++at;
    // Song 7's second track is the one exception: its bank select is on channel 15 while its other
    // events use channel 0.
    const bool song7Split = song == 7 && index == 1;
    const int channel = song7Split ? 0 : bank->Channel();
    if (song7Split && bank->Channel() != 15) report.Add(where + "bank select not on channel 15");
    int program = -1;
    // A program change at tick 0 is optional; -1 keeps it out of programs.
    if (at < track.size() && track[at].Kind() == 0xC && track[at].tick == 0) program = track[at++].bytes[1];
    bool controllers = false;
    // Any further controllers at tick 0 must be numbers 10, 91 or 93 on the track's channel.
    for (; at < track.size() && track[at].Kind() == 0xB && track[at].tick == 0; ++at) {
        const int number = track[at].bytes[1];
        if (number != 10 && number != 91 && number != 93)
            report.Add(where + "opening controller " + std::to_string(number));
        if (track[at].Channel() != channel) report.Add(where + "opening controller on another channel");
        controllers = true;
    }
    withControllers += controllers ? 1 : 0;
    // A time signature must come next. The loop below starts on it, so it is counted among seen.
    if (at >= track.size() || !track[at].Meta(0x58))
        report.Add(where + "time signature not right after the opening events");
    // wanted lists the first track's time signatures and tempi with their ticks, and seen gathers
    // the same from this track. Both must match in order, tick and bytes.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> seen, wanted;
    for (const Event& e : metas)
        if (!e.Meta(0x2F)) wanted.push_back({e.tick, e.bytes});
    // Open note-ons per key. A second on for a sounding key, an off for a silent one and a key
    // still on at the end each count as a fault.
    std::map<int, uint32_t> sounding;
    bool notes = false;
    for (; at < track.size(); ++at) {
        const Event& e = track[at];
        if (e.bytes[0] == 0xFF) {
            if (e.Meta(0x58) || e.Meta(0x51)) seen.push_back({e.tick, e.bytes});
            else if (!e.Meta(0x2F))
                report.Add(where + "meta event other than time signature and tempo after the opening");
            continue;
        }
        if (e.Kind() != 0x8 && e.Kind() != 0x9) {
            report.Add(where + "channel message other than a note after the opening, at tick " +
                       std::to_string(e.tick));
            continue;
        }
        if (e.Channel() != channel)
            report.Add(where + "note on channel " + std::to_string(e.Channel()) + ", track channel " +
                       std::to_string(channel));
        notes = true;
        const int key = e.bytes[1];
        if (e.Kind() == 0x9) {
            // A note off must use status 8, not a note on with velocity 0.
            if (e.bytes[2] == 0) report.Add(where + "note on with velocity 0");
            if (sounding[key]++ != 0) report.Add(where + "key " + std::to_string(key) + " struck while sounding");
        } else if (sounding[key]-- == 0) {
            report.Add(where + "note off of key " + std::to_string(key) + " that is not sounding");
        }
    }
    for (const auto& [key, count] : sounding)
        if (count > 0) report.Add(where + "key " + std::to_string(key) + " still sounding at end of track");
    if (seen != wanted) report.Add(where + "time signatures and tempi differ from the first track's");
    // The program is filed under the track's channel, so two tracks on one channel give it two
    // programs.
    if (program >= 0) programs[channel].push_back(program);
    // A track with no note events adds its channel to the quiet ones instead.
    if (notes) noteChannels.insert(channel);
    else quietChannels.insert(channel);
}

Report CheckImage(int song, const uint8_t* data, size_t size)
{
    // song runs from 1 to 18 and picks its table row.
    const SongRow& row = Table[static_cast<size_t>(song - 1)];
    Report report;
    if (size != row.bytes) report.Add("byte count " + std::to_string(size) + ", table " + std::to_string(row.bytes));
    ParsedImage image;
    // A parse fault ends the check, since every later check needs the parsed tracks.
    if (const std::string fault = Parse(data, size, image); !fault.empty()) {
        report.Add("not well formed: " + fault);
        return report;
    }
    // Format 1 with 96 ticks a quarter.
    report.Expect("header format", image.format, 1);
    report.Expect("division", image.division, 96);
    report.Expect("track count in header", image.trackCount, row.tracks);
    report.Expect("track chunks", static_cast<int>(image.tracks.size()), row.tracks);
    // Without the first track and at least one more, nothing is left to compare.
    if (image.tracks.size() < 2) return report;
    CheckFirstTrack(row, image.tracks[0], report);
    std::map<int, std::vector<int>> programs;
    std::set<int> noteChannels;
    // Kept as a multiset but compared as a set, so two quiet tracks on one channel count once.
    std::multiset<int> quiet;
    int withControllers = 0;
    uint32_t end = 0;
    for (size_t t = 1; t < image.tracks.size(); ++t)
        CheckTrack(song, row, t, image.tracks[t], image.tracks[0], report, programs, noteChannels, quiet,
                   withControllers);
    // The last event of each track is its end of track, so end is the latest track end.
    for (const auto& track : image.tracks) end = std::max(end, track.back().tick);
    // Sorted so the order of the tracks does not matter.
    for (auto& [channel, list] : programs) std::sort(list.begin(), list.end());
    report.Expect("programs per channel", programs, row.programs);
    report.Expect("channels with notes", noteChannels, row.noteChannels);
    report.Expect("channels of note-less tracks", std::set<int>(quiet.begin(), quiet.end()), row.quietChannels);
    // Controllers must open some of the tracks after the first, but not all of them.
    if (withControllers == 0 || withControllers == static_cast<int>(image.tracks.size()) - 1)
        report.Add("controllers 10/91/93 not in a few tracks");
    // Ticks become seconds at the table tempo: ticks / 96 quarters times microseconds per quarter,
    // so 9600 ticks at 500000 give 50 seconds. A second tempo event is not taken into account.
    report.seconds = static_cast<double>(end) / 96 * row.tempo / 1e6;
    return report;
}

// One indented line per problem, for failure messages.
std::string Listing(const Report& report)
{
    std::string text;
    for (const auto& problem : report.problems) text += "\n  " + problem;
    return text;
}

// A writable copy, so a test can plant faults without touching the embedded bytes.
std::vector<uint8_t> ImageCopy(int song)
{
    const MidiImage image = EmbeddedImage(song);
    return {image.bytes, image.bytes + image.size};
}

TEST(MidiImages, EveryImageMatchesItsTableRow)
{
    // Each of the 18 images is checked against its row, and all its problems are listed at once.
    for (int song = 1; song <= 18; ++song) {
        const MidiImage image = EmbeddedImage(song);
        const Report report = CheckImage(song, image.bytes, image.size);
        EXPECT_TRUE(report.problems.empty())
            << "song " << song << " " << Table[static_cast<size_t>(song - 1)].title << Listing(report);
    }
}

TEST(MidiImages, SizesAddUpAndLengthsRunFromSong9ToSong18)
{
    size_t total = 0;
    std::vector<double> seconds;
    for (int song = 1; song <= 18; ++song) {
        const MidiImage image = EmbeddedImage(song);
        total += image.size;
        seconds.push_back(CheckImage(song, image.bytes, image.size).seconds);
    }
    // The 18 image sizes sum to 175076 bytes, the total of the table's byte counts.
    EXPECT_EQ(total, 175076u);
    // Song 9 must be the shortest at about 50 s and song 18 the longest at about 240 s; every
    // other song lies strictly between them.
    EXPECT_NEAR(seconds[8], 50.0, 5.0) << "song 9";
    EXPECT_NEAR(seconds[17], 240.0, 10.0) << "song 18";
    for (size_t i = 0; i < seconds.size(); ++i) {
        if (i == 8 || i == 17) continue;
        EXPECT_GT(seconds[i], seconds[8]) << "song " << i + 1 << " not longer than song 9";
        EXPECT_LT(seconds[i], seconds[17]) << "song " << i + 1 << " not shorter than song 18";
    }
}

// Where a byte sequence first occurs in an image (searched from the first track on).
std::vector<uint8_t>::iterator FindBytes(std::vector<uint8_t>& image, std::vector<uint8_t> bytes)
{
    // The search starts after the 14-byte header.
    return std::search(image.begin() + 14, image.end(), bytes.begin(), bytes.end());
}

// The first note on of song 1, channel 0, reached by its status byte.
std::vector<uint8_t>::iterator FirstNoteOn(std::vector<uint8_t>& image)
{
    return std::find(image.begin() + 14, image.end(), uint8_t{0x90});
}

// A fault planted in a copy of an image is reported under its field.
TEST(MidiImages, PlantedFaultsNameTheirField)
{
    // Each case names its fault, plants it in a copy of image 1 and gives the text that one of the
    // reported problems must contain.
    struct Case {
        const char* fault;
        void (*plant)(std::vector<uint8_t>&);
        const char* reported;
    };
    const Case cases[] = {
        {"one byte less", [](std::vector<uint8_t>& i) { i.pop_back(); }, "byte count 3395"},
        {"program 57 for 56",
         [](std::vector<uint8_t>& i) {
             // The first program change to 56 on channel 0 becomes 57, so channel 0's programs
             // read 57 against the table's 56.
             FindBytes(i, {0xC0, 56})[1] = 57;
         },
         "programs per channel"},
        {"note on moved to channel 2", [](std::vector<uint8_t>& i) { *FirstNoteOn(i) = 0x92; }, "note on channel 2"},
        {"status byte left out", [](std::vector<uint8_t>& i) { *FirstNoteOn(i) = 0x3E; }, "running status"},
        {"note on with velocity 0", [](std::vector<uint8_t>& i) { FirstNoteOn(i)[2] = 0; }, "velocity 0"},
        {"tempo changed",
         [](std::vector<uint8_t>& i) {
             // Index 5 from FF 51 03 is the tempo's last data byte. Flipping its low bit turns the
             // table's 649350 into 649351.
             FindBytes(i, {0xFF, 0x51, 0x03})[5] ^= 1;
         },
         "tempo at tick 0"},
        {"track name changed",
         [](std::vector<uint8_t>& i) {
             // Pedal becomes pedal, so track 6 no longer has the name the table gives it.
             FindBytes(i, {'P', 'e', 'd'})[0] = 'p';
         },
         "\"Pedal\""},
    };
    // Each case starts from a fresh copy and passes if any reported problem contains its text.
    for (const Case& c : cases) {
        std::vector<uint8_t> image = ImageCopy(1);
        c.plant(image);
        const Report report = CheckImage(1, image.data(), image.size());
        const bool named = std::any_of(report.problems.begin(), report.problems.end(),
                                       [&](const std::string& p) { return p.find(c.reported) != std::string::npos; });
        EXPECT_TRUE(named) << c.fault << ": expected \"" << c.reported << "\" among" << Listing(report);
    }
}

}  // namespace
