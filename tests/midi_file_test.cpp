// The file of the MIDI clause: a standard MIDI file of what the play sounded,
// on the virtual clock, read back by a small reader of the format.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "library/song_library.h"
#include "midi/embedded_images.h"
#include "tests/test_card.h"
#include "tests/test_platform.h"

namespace {
// The events of a format 0 file with one track, one line each: the absolute
// time in ticks and what happens. A file that is not a whole song reads as
// the one line "broken: " and why.
std::vector<std::string> ReadSong(const std::string& file)
{
    // at is the read position shared by the three readers. Reading past the end yields 0, so a
    // cut-off file gives zeros rather than reading out of range, and a delta running off the end
    // stops because 0 has no continuation bit.
    size_t at = 0;
    auto byte = [&]() -> uint32_t { return at < file.size() ? static_cast<uint8_t>(file[at++]) : 0; };
    // Big-endian number of the given byte count; bytes 01 F4 read as 500.
    auto number = [&](int bytes) {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value = value << 8 | byte();
        return value;
    };
    // Variable-length delta: seven bits per byte, with the high bit set on all but the last; 81 00
    // reads as 128.
    auto delta = [&] {
        uint32_t value = 0, b = 0;
        do {
            b = byte();
            value = value << 7 | (b & 0x7F);
        } while ((b & 0x80) != 0);
        return value;
    };
    // Chunk id MThd followed by header length 6.
    if (file.substr(0, 8) != std::string("MThd\0\0\0\6", 8)) return {"broken: header"};
    at = 8;
    const uint32_t format = number(2), tracks = number(2), division = number(2);
    // Only format 0, one track and 500 ticks a quarter are accepted. With a tempo of 500000
    // microseconds a quarter, one tick is one millisecond, so the times read are milliseconds.
    if (format != 0 || tracks != 1 || division != 500) return {"broken: format, tracks or division"};
    if (file.substr(14, 4) != "MTrk") return {"broken: no track"};
    at = 18;
    // The track chunk header sits at 14 and its data at 22, so the length must end the track
    // exactly at the end of the file.
    const size_t trackEnd = 22 + number(4);
    if (trackEnd != file.size())
        return {"broken: track length " + std::to_string(trackEnd) + " of " + std::to_string(file.size())};
    std::vector<std::string> events;
    uint32_t time = 0;
    // time adds up the deltas into absolute ticks, which open each line.
    while (at < trackEnd) {
        time += delta();
        const uint32_t status = byte();
        std::string event = std::to_string(time) + " ";
        if (status == 0xFF) {
            const uint32_t type = byte();
            // The meta length is read as a variable-length number.
            const uint32_t length = delta();
            const std::string data = file.substr(at, length);
            at += length;
            if (type == 0x2F) {
                events.push_back(event + "end");
                // The end of track must be the last bytes of the track.
                return at == trackEnd ? events : std::vector<std::string>{"broken: bytes after the end"};
            }
            if (type == 0x51 && length == 3) {
                const auto tempo =
                    static_cast<uint32_t>(static_cast<uint8_t>(data[0]) << 16 | static_cast<uint8_t>(data[1]) << 8 |
                                          static_cast<uint8_t>(data[2]));
                event += "tempo " + std::to_string(tempo);
            } else {
                // Track name and lyric are shown with their text; any other meta type reads as
                // meta?, so it matches no expected line.
                event += (type == 0x03 ? "name " : type == 0x05 ? "lyric " : "meta? ") + data;
            }
        } else if (status == 0x90 || status == 0x80) {
            const uint32_t key = byte(), velocity = byte();
            event += (status == 0x90 ? "on " : "off ") + std::to_string(key) + (velocity == 127 ? "" : " velocity?");
        } else if (status == 0xC0) {
            event += "program " + std::to_string(byte());
        } else {
            // Any other status, including a running-status data byte, makes the whole file read as
            // broken.
            return {"broken: status " + std::to_string(status)};
        }
        events.push_back(event);
    }
    // The track data ran out before an end-of-track event.
    return {"broken: no end of track"};
}

// Every written file is expected to open with this tempo at time 0.
const std::string Tempo = "0 tempo 500000";

// The notation arguments followed by MIDI x.mid, which makes the run write x.mid; the tests read
// it back from Machine().fileContents.
TestMachine Writing(std::vector<std::string> arguments)
{
    TestMachine setup;
    setup.arguments = std::move(arguments);
    setup.arguments.insert(setup.arguments.end(), {"MIDI", "x.mid"});
    setup.realFiles = false;
    setup.textMode = false;
    return setup;
}

std::string Written()
{
    // Exactly one file, x.mid, must have been created. With none, the empty string makes ReadSong
    // report a broken header.
    EXPECT_EQ(Machine().filesCreated, std::vector<std::string>{"x.mid"});
    return Machine().fileContents.empty() ? std::string() : Machine().fileContents[0];
}
}  // namespace

// C3, the rest _3 and D3 last 128 ticks each; the delta 81 00 is that 128, and the track length 2D
// counts the 45 bytes after the MTrk header.
TEST(MidiFile, BytesOfATitleANoteALyricARestAndANote)
{
    RunTiralo(Writing({"\"Hi\"C3<la.>_3D3"}));
    static constexpr char Expected[] =
        "MThd\0\0\0\6\0\0\0\1\1\xF4"  // format 0, one track, 500 ticks a quarter
        "MTrk\0\0\0\x2D"
        "\0\xFF\x51\3\x07\xA1\x20"  // 500000 us a quarter: a tick is 1 ms
        "\0\xFF\3\2Hi"              // the title as track name
        "\0\x90\x3C\x7F"
        "\x81\0\x80\x3C\x7F"  // C for 128 ms
        "\0\xFF\5\5la. \r"    // a lyric that ends its line
        "\x81\0\x90\x3E\x7F"
        "\x81\0\x80\x3E\x7F"  // 128 ms of rest, then D
        "\0\xFF\x2F\0";
    // sizeof less one drops the literal's terminating NUL, and building the string with a length
    // keeps the embedded zero bytes.
    EXPECT_EQ(Written(), std::string(Expected, sizeof Expected - 1));
}

TEST(MidiFile, TheSpeakerVoicePlaysAsWritten)
{
    const struct {
        std::vector<std::string> arguments;
        std::vector<ScriptedKey> keys;
        // UINT64_MAX: the run is never broken.
        uint64_t breakAtMs;
        std::vector<std::string> events;  // after the tempo
    } cases[] = {
        {{"G3EGEGE"},
         {},
         UINT64_MAX,
         {"0 on 67", "128 off 67", "128 on 64", "256 off 64", "256 on 67", "384 off 67", "384 on 64", "512 off 64",
          "512 on 67", "640 off 67", "640 on 64", "768 off 64", "768 end"}},
        {{"C2_2"}, {}, UINT64_MAX, {"0 on 60", "256 off 60", "512 end"}},  // a closing rest is time
        {{"_2.C2XDC#HH#"},
         {},
         UINT64_MAX,  // a rest first; dotted; keys of silent
         {"256 on 60", "640 off 60", "640 on 12", "896 off 12", "896 on 24", "1152 off 24", "1152 on 23", "1408 off 23",
          "1408 end"}},  // speaker notes; #H the next C
        {{"\"Title\"<Hej.><>C<å>"},
         {},
         UINT64_MAX,
         {"0 name Title", "0 lyric Hej. \r", "0 lyric  ", "0 on 60", "512 off 60", "512 lyric \xE5 ", "512 end"}},
        {{"C0D0E0"}, {{100, "q"}}, UINT64_MAX, {"0 on 60", "1024 off 60", "1024 end"}},               // a key stops
        {{"C0D0E0"}, {}, 1500, {"0 on 60", "1024 off 60", "1024 on 62", "2048 off 62", "2048 end"}},  // Ctrl-C
        {{}, {}, UINT64_MAX, {"0 end"}},  // the usage text: an empty song
        {{"L"}, {}, UINT64_MAX, {"0 end"}},
    };
    // Each case writes a fresh file, and its expected lines get the tempo line put in front.
    for (const auto& c : cases) {
        TestMachine setup = Writing(c.arguments);
        setup.keys = c.keys;
        setup.inputEnds = true;
        setup.breakAtMs = c.breakAtMs;
        RunTiralo(setup);
        std::vector<std::string> events = {Tempo};
        events.insert(events.end(), c.events.begin(), c.events.end());
        EXPECT_EQ(ReadSong(Written()), events) << ::testing::PrintToString(c.arguments);
    }
}

TEST(MidiFile, ALibrarySongIsNoteForNoteWhatTheSpeakerSounded)
{
    TestMachine setup = Writing({"yesterday"});
    RunTiralo(setup);
    const std::vector<std::string> events = ReadSong(Written());
    ASSERT_GT(events.size(), 2u);
    EXPECT_EQ(events[1].substr(0, 7), "0 name ");
    std::vector<Tone> notes;
    int lyrics = 0;
    for (const std::string& event : events) {
        unsigned time = 0, key = 0;
        // Each on opens a note and the next off gives the latest note its length, so notes must
        // not overlap. The key is kept in the hz field until it is compared.
        if (std::sscanf(event.c_str(), "%u on %u", &time, &key) == 2)
            notes.push_back({time, 0, static_cast<uint16_t>(key)});
        if (std::sscanf(event.c_str(), "%u off %u", &time, &key) == 2)
            notes.back().lengthMs = time - notes.back().startMs;
        lyrics += event.find(" lyric ") != std::string::npos ? 1 : 0;
    }
    const std::vector<Tone> tones = SpeakerTones();
    ASSERT_EQ(notes.size(), tones.size());
    for (size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].startMs, tones[i].startMs) << i;
        EXPECT_EQ(notes[i].lengthMs, tones[i].lengthMs) << i;
        // The key becomes hertz by equal temperament from key 69 at 440 Hz; key 60 gives about
        // 261.6 Hz. It must lie within 1 Hz of the speaker's tone.
        EXPECT_NEAR(440.0 * std::pow(2.0, (notes[i].hz - 69) / 12.0), tones[i].hz, 1.0) << i;
    }
    EXPECT_GT(lyrics, 10);
    // The end of track falls at the virtual clock's time when the run ends.
    EXPECT_EQ(events.back(), std::to_string(Machine().nowMs) + " end");
}

// With the card, the notation plays on the synthesizer voice. Each expected list opens with
// program 16 at time 0, before any program the notation sets.
TEST(MidiFile, TheSynthesizerVoiceWritesItsProgramsAndAnEmbeddedSongItsImage)
{
    const struct {
        const char* notation;
        std::vector<std::string> events;  // after the tempo
    } cases[] = {
        {"I019C", {"0 program 16", "0 program 19", "0 on 60", "512 off 60", "512 end"}},
        {"._C2I200D2", {"0 program 16", "512 on 60", "896 off 60", "896 on 62", "1152 off 62", "1152 end"}},
    };
    for (const auto& c : cases) {
        Card card;
        TestMachine setup = card.Setup({c.notation, "MIDI", "x.mid"});
        setup.realFiles = false;
        RunTiralo(setup);
        std::vector<std::string> events = {Tempo};
        events.insert(events.end(), c.events.begin(), c.events.end());
        EXPECT_EQ(ReadSong(Written()), events) << c.notation;
    }
    Card card;
    // The variable is set to 0 before the embedded song plays; the file written must then equal
    // embedded image 1 byte for byte.
    setenv("TIRALO_TESTDRV_SONG_MS", "0", 1);
    TestMachine setup = card.Setup({"limelight", "MIDI", "x.mid"});
    setup.realFiles = false;
    RunTiralo(setup);
    const MidiImage image = EmbeddedImage(1);
    EXPECT_EQ(Written(), std::string(reinterpret_cast<const char*>(image.bytes), image.size));
}
