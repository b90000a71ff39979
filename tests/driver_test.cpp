// The project's own CTMIDI.DRV, loaded as the program loads it (dlopen) and
// driven through its one entry: settings texts, start and stop, short
// messages as sound, and songs from a MIDI file image in memory; and the
// order in which it looks for its SoundFont.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/sound_font_choice.h"

namespace {

using Entry = uint16_t (*)(uint16_t, uintptr_t, uintptr_t, uintptr_t);
using Clock = std::chrono::steady_clock;
constexpr int SampleRate = 44100;

int ThreadCount()
{
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
    return count;
}

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ---- A standard MIDI file image, built here --------------------------------

struct TrackEvent {
    uint32_t delta;  // ticks since the previous event
    std::vector<uint8_t> bytes;
};

void PutBig(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutVariable(std::vector<uint8_t>& out, uint32_t value)
{
    std::vector<uint8_t> groups{static_cast<uint8_t>(value & 0x7F)};
    while ((value >>= 7) != 0) groups.insert(groups.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
    out.insert(out.end(), groups.begin(), groups.end());
}

// Format 1, 96 ticks per quarter; the first track holds the tempo (µs per quarter).
std::vector<uint8_t> MidiImage(uint32_t tempo, const std::vector<std::vector<TrackEvent>>& tracks)
{
    std::vector<uint8_t> image{'M', 'T', 'h', 'd'};
    PutBig(image, 6, 4);
    PutBig(image, 1, 2);
    PutBig(image, static_cast<uint32_t>(tracks.size() + 1), 2);
    PutBig(image, 96, 2);
    std::vector<std::vector<TrackEvent>> all{{{0,
                                               {0xFF, 0x51, 0x03, static_cast<uint8_t>(tempo >> 16),
                                                static_cast<uint8_t>(tempo >> 8), static_cast<uint8_t>(tempo)}}}};
    all.insert(all.end(), tracks.begin(), tracks.end());
    for (const auto& track : all) {
        std::vector<uint8_t> body;
        for (const TrackEvent& event : track) {
            PutVariable(body, event.delta);
            body.insert(body.end(), event.bytes.begin(), event.bytes.end());
        }
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        image.insert(image.end(), {'M', 'T', 'r', 'k'});
        PutBig(image, static_cast<uint32_t>(body.size()), 4);
        image.insert(image.end(), body.begin(), body.end());
    }
    return image;
}

// One track on channel 0: program, then `notes` quarter notes of `ticks` each.
std::vector<uint8_t> Melody(uint32_t tempo, int notes, uint32_t ticks = 96)
{
    std::vector<TrackEvent> track{{0, {0xC0, 0}}};
    for (int i = 0; i < notes; ++i) {
        uint8_t key = static_cast<uint8_t>(60 + i % 12);
        track.push_back({0, {0x90, key, 100}});
        track.push_back({ticks, {0x80, key, 0}});
    }
    return MidiImage(tempo, {track});
}

// ---- A WAV file as the sink writes it: PCM 16-bit mono -----------------------

std::vector<int16_t> ReadWav(const std::string& path, uint32_t& rate)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 44) throw std::runtime_error("no WAV header in " + path);
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    rate = u32(24);
    size_t at = 12;  // walk the chunks to "data"
    while (at + 8 <= bytes.size() && std::string(&bytes[at], 4) != "data") at += 8 + u32(at + 4);
    if (at + 8 > bytes.size()) throw std::runtime_error("no data chunk in " + path);
    size_t count = std::min<size_t>(u32(at + 4), bytes.size() - at - 8) / 2;
    std::vector<int16_t> samples(count);
    std::memcpy(samples.data(), &bytes[at + 8], count * 2);
    return samples;
}

// The fundamental of samples[from, from + length) by normalised
// autocorrelation, in Hz: the first peak that comes near the highest one (its
// multiples score alike), refined between lags by a parabola.
double Pitch(const std::vector<int16_t>& samples, size_t from, size_t length, int rate)
{
    int shortest = rate / 2000, longest = rate / 50;
    std::vector<double> score(longest + 2, 0.0);
    for (int lag = shortest; lag <= longest + 1; ++lag) {
        double product = 0, energyA = 0, energyB = 0;
        for (size_t i = from; i < from + length; ++i) {
            double a = samples[i], b = samples[i + lag];
            product += a * b;
            energyA += a * a;
            energyB += b * b;
        }
        score[lag] = product / std::sqrt(energyA * energyB + 1e-9);
    }
    double best = *std::max_element(score.begin(), score.end());
    for (int lag = shortest + 1; lag <= longest; ++lag) {
        if (score[lag] < 0.9 * best || score[lag] < score[lag - 1] || score[lag] < score[lag + 1]) continue;
        double bend = score[lag - 1] - 2 * score[lag] + score[lag + 1];
        double shift = bend == 0 ? 0 : 0.5 * (score[lag - 1] - score[lag + 1]) / bend;
        return rate / (lag + shift);
    }
    return 0;
}

// ---- The driver, loaded -------------------------------------------------------

class Driver : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TIRALO_AUDIO", "none", 1);
        Load(CTMIDI_DRIVER_PATH);
    }
    void TearDown() override { Unload(); }

    void Load(const std::string& path)
    {
        module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        entry = reinterpret_cast<Entry>(dlsym(module, "MidiDriverEntry"));
        ASSERT_NE(entry, nullptr);
    }
    void Unload()
    {
        if (module == nullptr) return;
        Call(4);
        EXPECT_EQ(dlclose(module), 0);
        module = nullptr;
    }
    uint16_t Call(uint16_t function, uintptr_t ax = 0, uintptr_t dx = 0, uintptr_t cx = 0)
    {
        return entry(function, ax, dx, cx);
    }
    uint16_t Text(uint16_t function, const std::string& text)
    {
        return Call(function, reinterpret_cast<uintptr_t>(text.c_str()));
    }
    void Start()
    {
        ASSERT_EQ(Text(2, "A220 I5 D1 H5 T6"), 0);
        Text(1, "SYNTH:1 MAP:E MODE:0");
        ASSERT_EQ(Call(3), 0);
        Call(5);
        ASSERT_EQ(Call(7, reinterpret_cast<uintptr_t>(&status)), 0);
    }
    uint16_t Status() { return std::atomic_ref<uint16_t>(status).load(); }
    // Milliseconds until the status word drops to 0, or limitMs when it does not.
    double WaitForSongEnd(double limitMs)
    {
        auto start = Clock::now();
        while (Status() != 0 && MsSince(start) < limitMs) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return MsSince(start);
    }

    void* module = nullptr;
    Entry entry = nullptr;
    alignas(2) uint16_t status = 0;
};

TEST_F(Driver, AnswersItsVersionAndRefusesFunctionsItLacks)
{
    EXPECT_GE(Call(0), 0x0100);
    for (uint16_t function : {6, 11, 16, 18, 30, 35, 255}) EXPECT_NE(Call(function), 0) << "function " << function;
}

TEST_F(Driver, AcceptsOnlyWellFormedBlasterTexts)
{
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"A220 I5 D1 H5 T6", true},
        {"A220", true},
        {"a240 i7 d3 t4", true},
        {"  A280\tI10 D0 H7 P330 M280 E620 T6  ", true},
        {"", false},
        {"I5 D1 H5 T6", false},  // no port
        {"A221 I5", false},      // not a port a card has
        {"A220 I4", false},      // nor an interrupt
        {"A220 D2", false},
        {"A220 H4", false},
        {"A220 T7", false},
        {"A220 P310", false},
        {"A220 I5 I7", false},  // a field twice
        {"A220 X1", false},     // unknown letter
        {"A", false},           // letter without value
        {"A0x220", false},
        {"A220I5", false},  // fields run together
    };
    for (const Case& c : cases) EXPECT_EQ(Text(2, c.text) == 0, c.accepted) << '"' << c.text << '"';
    EXPECT_NE(Call(2, 0), 0) << "no text at all";
}

TEST_F(Driver, AcceptsOnlyWellFormedMidiTexts)
{
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"SYNTH:1 MAP:E MODE:0", true},
        {"synth:1 map:g mode:1", true},
        {"MAP:B", true},
        {"", true},
        {"SYNTH:2", false},  // no outside MIDI port here
        {"MODE:2", false},
        {"MAP:X", false},
        {"MAP:EE", false},
        {"SYNTH", false},
        {"VOLUME:3", false},
        {"FONT:", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(1, c.text) == 0, c.accepted) << '"' << c.text << '"';
}

TEST_F(Driver, RefusesPlayingBeforeInit)
{
    uint8_t note[] = {0};
    EXPECT_NE(Call(5), 0);
    EXPECT_NE(Call(7, reinterpret_cast<uintptr_t>(&status)), 0);
    EXPECT_NE(Call(8, reinterpret_cast<uintptr_t>(note)), 0);
    EXPECT_NE(Call(9), 0);
    EXPECT_NE(Call(17, 0x90, 60, 100), 0);
}

TEST_F(Driver, SoundFontNamedInMidiTextReplacesTheDefault)
{
    EXPECT_EQ(Text(1, "SYNTH:1 FONT:/nonexistent/none.sf2"), 0);
    EXPECT_NE(Call(3), 0) << "a SoundFont that cannot load leaves the driver not ready";
    EXPECT_EQ(Text(1, "SYNTH:1 FONT:/usr/share/sounds/sf2/TimGM6mb.sf2"), 0);
    EXPECT_EQ(Call(3), 0);
}

TEST_F(Driver, SoundFontBesideTheDriverReplacesTheDefault)
{
    Unload();
    auto folder = std::filesystem::temp_directory_path() / ("ctmidi_font_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(CTMIDI_DRIVER_PATH, folder / "CTMIDI.DRV",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(folder / "CTMIDI.SF2") << "not a SoundFont";
    Load((folder / "CTMIDI.DRV").string());
    EXPECT_NE(Call(3), 0) << "the broken CTMIDI.SF2 beside the driver was not the one loaded";
    Unload();
    std::filesystem::remove_all(folder);
}

// The order of the search, on files of a folder of its own: FONT: first
// (even when missing), then CTMIDI.SF2 beside the driver, then the system's
// sets in order, a dangling link passed over; with none there, the last.
TEST(SoundFontChoice, TakesTheFirstThatIsThere)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("ctmidi_choice_" + std::to_string(getpid()));
    struct Case {
        std::vector<std::string> present;  // files made in folder; "default-GM.sf2@" a dangling link
        std::string named;
        std::string chosen;
    };
    const Case cases[] = {
        {{"drv/CTMIDI.SF2", "default-GM.sf2", "TimGM6mb.sf2"}, "/my/named.sf2", "/my/named.sf2"},
        {{"drv/CTMIDI.SF2", "default-GM.sf2", "TimGM6mb.sf2"}, "", "drv/CTMIDI.SF2"},
        {{"default-GM.sf2", "TimGM6mb.sf2"}, "", "default-GM.sf2"},
        {{"TimGM6mb.sf2"}, "", "TimGM6mb.sf2"},
        {{"default-GM.sf2@", "TimGM6mb.sf2"}, "", "TimGM6mb.sf2"},
        {{"drv/CTMIDI.SF2/"}, "", "TimGM6mb.sf2"},  // a folder of that name is no file
        {{}, "", "TimGM6mb.sf2"},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder);
        fs::create_directories(folder / "drv");
        for (const std::string& name : c.present) {
            if (name.back() == '@') fs::create_symlink(folder / "gone.sf2", folder / name.substr(0, name.size() - 1));
            else if (name.back() == '/') fs::create_directories(folder / name);
            else std::ofstream(folder / name) << "RIFF";
        }
        const std::string systemDefault = (folder / "default-GM.sf2").string();
        const std::string timGm = (folder / "TimGM6mb.sf2").string();
        const std::string_view systemFonts[] = {systemDefault, timGm};
        const std::string chosen = ChooseSoundFont(c.named, (folder / "drv").string() + "/", systemFonts);
        const std::string expected = c.chosen.front() == '/' ? c.chosen : (folder / c.chosen).string();
        EXPECT_EQ(chosen, expected) << "with " << ::testing::PrintToString(c.present) << ", FONT:" << c.named;
    }
    fs::remove_all(folder);
}

TEST_F(Driver, RefusesShortMessagesThatAreNotChannelMessages)
{
    Start();
    EXPECT_EQ(Call(17, 0x90, 60, 100), 0);
    EXPECT_EQ(Call(17, 0x80, 60, 0), 0);
    EXPECT_EQ(Call(17, 0xC0, 16, 0), 0);
    EXPECT_EQ(Call(17, 0xE3, 0, 64), 0);
    EXPECT_NE(Call(17, 0x40, 60, 100), 0);  // a data byte as status
    EXPECT_NE(Call(17, 0xF0, 0, 0), 0);     // system messages
    EXPECT_NE(Call(17, 0x90, 128, 100), 0);
    EXPECT_NE(Call(17, 0x90, 60, 0x1FF), 0);
}

TEST_F(Driver, SongKeepsStatusWordSetUntilItsLastNoteDies)
{
    Start();
    // Four quarter notes at 120 per minute: 2 s.
    std::vector<uint8_t> song = Melody(500000, 4);
    ASSERT_EQ(Call(8, reinterpret_cast<uintptr_t>(song.data())), 0);
    auto start = Clock::now();
    ASSERT_EQ(Call(9), 0);
    EXPECT_NE(Status(), 0) << "playing from the return of function 9";
    double endMs = WaitForSongEnd(10000);
    EXPECT_GE(endMs, 1950);
    // Well before the player's own end, which lags two seconds behind.
    EXPECT_LT(MsSince(start), 2000 + 1500);
}

TEST_F(Driver, StopEndsTheSongAtOnce)
{
    Start();
    std::vector<uint8_t> song = Melody(500000, 40);
    ASSERT_EQ(Call(8, reinterpret_cast<uintptr_t>(song.data())), 0);
    ASSERT_EQ(Call(9), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_NE(Status(), 0);
    EXPECT_EQ(Call(10), 0);
    EXPECT_EQ(Status(), 0);
    // Played again from the start, and a new song given while it plays stops it.
    ASSERT_EQ(Call(9), 0);
    EXPECT_NE(Status(), 0);
    ASSERT_EQ(Call(8, reinterpret_cast<uintptr_t>(song.data())), 0);
    EXPECT_EQ(Status(), 0);
}

TEST_F(Driver, RefusesWhatIsNoMidiFileImage)
{
    Start();
    EXPECT_NE(Call(9), 0) << "no song given yet";
    std::vector<uint8_t> riff{'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E'};
    EXPECT_NE(Call(8, reinterpret_cast<uintptr_t>(riff.data())), 0);
    std::vector<uint8_t> song = Melody(500000, 1);
    song[14] = 0x01;  // the first track's kind: the walk has left the image
    EXPECT_NE(Call(8, reinterpret_cast<uintptr_t>(song.data())), 0);
    EXPECT_NE(Call(8, 0), 0);
}

TEST_F(Driver, ShortMessagesSoundAtTheirPitchAndTime)
{
    auto wav = std::filesystem::temp_directory_path() / ("ctmidi_tone_" + std::to_string(getpid()) + ".wav");
    setenv("TIRALO_AUDIO", ("wav:" + wav.string()).c_str(), 1);
    Start();
    // An ocarina: a steady, nearly sine tone whose period is plain to find
    // (the system's organ adds a pipe an octave below).
    ASSERT_EQ(Call(17, 0xC0, 79, 0), 0);
    // A4 (440 Hz) twice, held 300 and 600 ms, 200 ms apart.
    std::vector<double> heldMs, onAtMs;
    auto start = Clock::now();
    for (int held : {300, 600}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_EQ(Call(17, 0x90, 69, 100), 0);
        auto on = Clock::now();
        onAtMs.push_back(std::chrono::duration<double, std::milli>(on - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(held));
        ASSERT_EQ(Call(17, 0x80, 69, 0), 0);
        heldMs.push_back(MsSince(on));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Unload();

    uint32_t rate = 0;
    std::vector<int16_t> samples = ReadWav(wav.string(), rate);
    std::filesystem::remove(wav);
    ASSERT_EQ(rate, uint32_t(SampleRate));
    int peak = 0;
    for (int16_t sample : samples) peak = std::max(peak, std::abs(int{sample}));
    ASSERT_GT(peak, 1000) << "no sound, or hardly any";
    // A tone runs from where the attack passes half the peak to where the
    // release falls below it; attack and release add the same to each tone,
    // so differences between the two show the timing exactly.
    struct Tone {
        double startMs, endMs;
    };
    std::vector<Tone> tones;
    const size_t quiet = SampleRate / 20;  // 50 ms below half the peak part two tones
    size_t lastLoud = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int{samples[i]}) <= peak / 2) continue;
        if (tones.empty() || i - lastLoud > quiet) tones.push_back({i * 1000.0 / SampleRate, 0});
        lastLoud = i;
        tones.back().endMs = i * 1000.0 / SampleRate;
    }
    ASSERT_EQ(tones.size(), 2u);
    // FluidSynth starts notes on 64-frame steps (1.45 ms).
    EXPECT_NEAR(tones[1].startMs - tones[0].startMs, onAtMs[1] - onAtMs[0], 3) << "time between the note ons";
    double sounded0 = tones[0].endMs - tones[0].startMs, sounded1 = tones[1].endMs - tones[1].startMs;
    EXPECT_NEAR(sounded1 - sounded0, heldMs[1] - heldMs[0], 3) << "difference of the lengths";
    EXPECT_NEAR(sounded0, heldMs[0], 15) << "length, release included";
    size_t steady = static_cast<size_t>((tones[1].startMs + 100) * SampleRate / 1000);
    EXPECT_NEAR(Pitch(samples, steady, SampleRate / 10, SampleRate), 440.0, 440.0 * 0.01);
}

// Load, start, stop and unload leave no thread behind and the module unmapped;
// run under valgrind by the test list to show nothing of ours leaks.
TEST(DriverLifecycle, LoadsAndUnloadsCleanly)
{
    setenv("TIRALO_AUDIO", "none", 1);
    int threadsBefore = ThreadCount();
    for (int round = 0; round < 3; ++round) {
        void* module = dlopen(CTMIDI_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        auto entry = reinterpret_cast<Entry>(dlsym(module, "MidiDriverEntry"));
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(entry(2, reinterpret_cast<uintptr_t>("A220 I5 D1 H5 T6"), 0, 0), 0);
        ASSERT_EQ(entry(3, 0, 0, 0), 0);
        entry(5, 0, 0, 0);
        uint16_t word = 0;
        std::vector<uint8_t> song = Melody(500000, 8);
        ASSERT_EQ(entry(7, reinterpret_cast<uintptr_t>(&word), 0, 0), 0);
        ASSERT_EQ(entry(8, reinterpret_cast<uintptr_t>(song.data()), 0, 0), 0);
        ASSERT_EQ(entry(9, 0, 0, 0), 0);
        entry(17, 0x90, 60, 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        entry(4, 0, 0, 0);
        EXPECT_EQ(std::atomic_ref<uint16_t>(word).load(), 0) << "terminate ends the song";
        EXPECT_EQ(ThreadCount(), threadsBefore) << "a thread outlived terminate";
        ASSERT_EQ(dlclose(module), 0);
        EXPECT_EQ(dlopen(CTMIDI_DRIVER_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module stayed loaded";
    }
}

}  // namespace
