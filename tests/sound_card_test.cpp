// Sound card detection, driver start and stop, the synthesizer voice and the
// embedded songs, through the real loading path with the recording test driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "midi/embedded_songs.h"
#include "midi/sound_card.h"
#include "notation/play_command.h"
#include "platform/runtime.h"
#include "tests/test_card.h"
#include "tests/test_platform.h"

namespace {
namespace fs = std::filesystem;

// The calls from driver start to the first note.
const std::vector<std::string> StartCalls = {"0 0 0 0", "2 A220 I5 D1 H5 T6", "1 SYNTH:1 MAP:E MODE:0", "3 0 0 0",
                                             "5 0 0 0", "17 192 16 0"};

// Takes calls by value and appends to that copy, so StartCalls itself never changes and serves
// every test as the common prefix.
std::vector<std::string> With(std::vector<std::string> calls, const std::vector<std::string>& more)
{
    calls.insert(calls.end(), more.begin(), more.end());
    return calls;
}
}  // namespace

TEST(SoundCard, StartsPlaysAndStopsTheDriverInOrder)
{
    Card card;
    EXPECT_EQ(RunTiralo(card.Setup({"XHC0"})), 0);
    // The six start calls are followed by the note's two calls and then the terminate call. The
    // clock stands at 1024 ms, the length of the whole note C0, and no speaker tone was recorded.
    EXPECT_EQ(card.Calls(), With(StartCalls, {"17 144 60 127", "17 128 60 127", "4 0 0 0"}));
    EXPECT_TRUE(SpeakerTones().empty());
    EXPECT_EQ(Machine().nowMs, 1024u);
    EXPECT_FALSE(Machine().speakerPrepared);  // the driver has an output of its own
}

TEST(SoundCard, MidiIsCutTo64CharactersAndBlasterGoesWhole)
{
    Card card;
    TestMachine setup = card.Setup({"_"});
    // MIDI holds 70 characters and BLASTER more than 100; only MIDI is shortened, to 64
    // characters.
    setup.environment["MIDI"] = std::string(70, 'm');
    setup.environment["BLASTER"] = "A220 " + std::string(100, 'b');
    RunTiralo(setup);
    const auto calls = card.Calls();
    // Guards the indexing below: the BLASTER text is the second call and the MIDI text the third,
    // in the same order as StartCalls.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[1], "2 A220 " + std::string(100, 'b'));
    EXPECT_EQ(calls[2], "1 " + std::string(64, 'm'));
}

TEST(SoundCard, EveryRefusalFallsBackToTheSpeakerWithoutTerminate)
{
    // Each case makes the test driver refuse at one step. The recorded calls stop at that step
    // with no terminate call after them, and the C is played on the speaker at 261 Hz instead.
    const struct {
        const char* variable;
        const char* value;
        std::vector<std::string> calls;
    } cases[] = {
        {"TIRALO_TESTDRV_VERSION", "0x00FF", {"0 0 0 0"}},
        {"TIRALO_TESTDRV_REFUSE", "2", {"0 0 0 0", "2 A220 I5 D1 H5 T6"}},
        {"TIRALO_TESTDRV_REFUSE", "3", {"0 0 0 0", "2 A220 I5 D1 H5 T6", "1 SYNTH:1 MAP:E MODE:0", "3 0 0 0"}},
    };
    for (const auto& c : cases) {
        Card card;
        setenv(c.variable, c.value, 1);
        EXPECT_EQ(RunTiralo(card.Setup({"XHC0"})), 0);
        EXPECT_EQ(card.Calls(), c.calls) << c.variable << "=" << c.value;
        ASSERT_EQ(SpeakerTones().size(), 1u);
        EXPECT_EQ(SpeakerTones()[0].hz, 261);
    }
    // Version 0x0100 is accepted, so the full start, the note's two calls and terminate add up to
    // StartCalls.size() + 3.
    Card card;
    setenv("TIRALO_TESTDRV_VERSION", "0x0100", 1);
    RunTiralo(card.Setup({"XHC0"}));
    EXPECT_EQ(card.Calls().size(), StartCalls.size() + 3);
}

TEST(SoundCard, AnIncompleteEnvironmentLooksForNoDriver)
{
    // Each of SOUND, MIDI and BLASTER is tried both absent and set to an empty string. Either way
    // the driver is never called, and the speaker is prepared and plays the one note.
    for (const char* missing : {"SOUND", "MIDI", "BLASTER"})
        for (const bool empty : {false, true}) {
            Card card;
            TestMachine setup = card.Setup({"XHC0"});
            if (empty) setup.environment[missing] = "";
            else setup.environment.erase(missing);
            EXPECT_EQ(RunTiralo(setup), 0);
            EXPECT_TRUE(card.Calls().empty()) << missing;
            EXPECT_EQ(SpeakerTones().size(), 1u) << missing;
            EXPECT_TRUE(Machine().speakerPrepared) << missing;
        }
}

TEST(SoundCard, TheDriverInTheCurrentDirectoryServesWhenTheFolderHasNone)
{
    Card card;
    const fs::path before = fs::current_path();
    // The driver is moved from the DRV folder into the current directory, and a plain text file
    // takes its place in the folder. The run still makes the full set of calls, so the copy in the
    // current directory was loaded.
    fs::current_path(card.dir);
    fs::rename(card.dir / "DRV" / "CTMIDI.DRV", card.dir / "CTMIDI.DRV");
    // Not a shared object: counts as no driver there.
    std::ofstream(card.dir / "DRV" / "CTMIDI.DRV") << "not a driver";
    RunTiralo(card.Setup({"XHC0"}));
    EXPECT_EQ(card.Calls().size(), StartCalls.size() + 3);

    // Once the current-directory copy is also removed, no driver is found: there are no calls, and
    // the C goes to the speaker.
    fs::remove(card.dir / "CTMIDI.DRV");
    RunTiralo(card.Setup({"XHC0"}));
    EXPECT_TRUE(card.Calls().empty());
    EXPECT_EQ(SpeakerTones().size(), 1u);
    fs::current_path(before);
}

// A driver path longer than a text holds is never cut to another file's name:
// each SOUND below names a planted driver once cut at 255 characters.
TEST(SoundCard, ADriverPathTooLongCountsAsNotFound)
{
    Card card;
    const std::string base = card.dir.string() + "/";
    // Copies the test driver to a path after creating its directories; overwrite_existing lets a
    // leftover file from an earlier run be replaced.
    const auto plant = [](const fs::path& file) {
        fs::create_directories(file.parent_path());
        fs::copy_file(TEST_DRIVER, file, fs::copy_options::overwrite_existing);
    };
    // Worked lengths: 240 characters plus the 15 of /DRV/CTMIDI.DRV make 255. The cut case's full
    // path is 246 + 15 = 261, and its first 255 characters end in /DRV/CTMI. The third SOUND holds
    // 10000 characters, and its first 255 are the planted file.
    const std::string fits = base + std::string(240 - base.size(), 'f');    // + "/DRV/CTMIDI.DRV" = 255
    const std::string cut = base + std::string(246 - base.size(), 'c');     // cut to .../DRV/CTMI
    const std::string itself = base + std::string(255 - base.size(), 'i');  // cut to itself
    plant(fits + "/DRV/CTMIDI.DRV");
    plant(cut + "/DRV/CTMI");
    plant(itself);
    const struct {
        std::string sound;
        bool loads;
    } cases[] = {{fits, true}, {cut, false}, {itself + std::string(10'000 - 255, 'x'), false}};
    for (const auto& c : cases) {
        TestMachine setup = card.Setup({"XHC0"});
        setup.environment["SOUND"] = c.sound;
        EXPECT_EQ(RunTiralo(setup), 0);
        // A load shows as the start calls, the note and terminate. No load shows as no calls at
        // all and one speaker tone.
        EXPECT_EQ(card.Calls().size(), c.loads ? StartCalls.size() + 3 : 0u) << c.sound.size();
        EXPECT_EQ(SpeakerTones().size(), c.loads ? 0u : 1u) << c.sound.size();
    }
}

TEST(SoundCard, StopMidiDriverLeavesTheExitChainAsItWas)
{
    // Declared static so the captureless lambda given to SetExitHook can reach it, and reset
    // because a static keeps its value between runs of the test.
    static int ran = 0;
    ran = 0;
    Card card;
    RunOnMachine(card.Setup({}), [] {
        SetExitHook([] { ++ran; });
        const ExitProc before = ExitHook();
        EXPECT_TRUE(DetectSoundCard());
        // DetectSoundCard installs an exit hook of its own. StopMidiDriver must put back exactly
        // the hook that was there before, so that EndProgram runs the test's hook once.
        EXPECT_NE(ExitHook(), before);
        StopMidiDriver();
        EXPECT_EQ(ExitHook(), before);
        EXPECT_FALSE(DriverActive());
        EndProgram(0);
    });
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(card.Calls().back(), "4 0 0 0");  // terminated once
}

TEST(SynthesizerVoice, NotesKeysDotsAndInstruments)
{
    // Each case gives the calls between start and terminate, and the clock at the end. 768 is 512
    // times one and a half for the dot, 512 + 768 is when the rest takes the dot, and 0 is when
    // only instruments are set, which takes no time.
    const struct {
        const char* notation;
        std::vector<std::string> calls;  // after the start, before terminate
        uint64_t ms;
    } cases[] = {
        {"XKH", {"17 144 107 127", "17 128 107 127"}, 512},
        {"XDC", {"17 144 12 127", "17 128 12 127"}, 512},
        {"XH#H", {"17 144 72 127", "17 128 72 127"}, 512},         // the next octave's C
        {"XH.C", {"17 144 60 127", "17 128 60 127"}, 768},         // one note, half as long again
        {"XH._C", {"17 144 60 127", "17 128 60 127"}, 512 + 768},  // the rest leaves the dot
        {"I019", {"17 192 19 0"}, 0},
        {"I 19", {"17 192 19 0"}, 0},
        {"I5C!XHD", {"17 144 62 127", "17 128 62 127"}, 512},  // nothing sent, "!" consumed
        {"I999I-01", {}, 0},                                   // outside 0..127: nothing
        {"XHCI", {"17 144 60 127", "17 128 60 127"}, 512},     // an "I" at the end sends nothing
    };
    for (const auto& c : cases) {
        Card card;
        EXPECT_EQ(RunTiralo(card.Setup({c.notation})), 0);
        // The expected list is the start calls, then the case's calls, then the terminate call
        // last.
        std::vector<std::string> expected = With(StartCalls, c.calls);
        expected.push_back("4 0 0 0");
        EXPECT_EQ(card.Calls(), expected) << c.notation;
        EXPECT_EQ(Machine().nowMs, c.ms) << c.notation;
    }
}

TEST(SynthesizerVoice, AKeyStopsAfterTheNoteOff)
{
    Card card;
    TestMachine setup = card.Setup({});
    setup.keys = {{100, {13}}};
    uint8_t stopKey = 0;
    RunOnMachine(setup, [&] { stopKey = PlayCommand(true, MakeText("XHC0D0 ")); });
    EXPECT_EQ(stopKey, 13);
    // Enter arrives at 100 ms, during the 1024 ms whole note C0. That note still gets its off
    // call, D is never started, and the driver is then terminated.
    EXPECT_EQ(card.Calls(), With(StartCalls, {"17 144 60 127", "17 128 60 127", "4 0 0 0"}));
}

TEST(EmbeddedSongs, TitlesMatchAsTheTableOrderSays)
{
    const struct {
        const char* text;
        const char* title;  // nullptr: none
    } cases[] = {
        {"limelight ", "LIMELIGHT"},
        {"light ", "LIMELIGHT"},
        {"AN ", "NORWEGIAN WOOD"},
        {"E ", "COME TOGETHER"},
        {"C ", "THANK YOU FOR THE MUSIC"},
        {"D ", "NORWEGIAN WOOD"},
        {"F ", "IF I WERE A CARPENTER"},
        {"G ", "DANCING QUEEN"},
        {"A ", "CHIQUITITA"},
        {"H ", "FROM BOTH SIDES NOW"},
        {"B ", "SLOOP JOHN B"},
        {"\"Mandolin Wind\" and \"Taxman\"", "TAXMAN"},
        {"", nullptr},
        {"XHC0 ", nullptr},
        {"sloop john b", "SLOOP JOHN B"},
    };
    for (const auto& c : cases) {
        Card card;
        // With a song length of 0, the test driver's song is already over when play returns, so
        // each run goes on without waiting.
        setenv("TIRALO_TESTDRV_SONG_MS", "0", 1);
        EmbeddedSongResult result{};
        // Each run detects the card, plays whatever embedded song matches the text, and stops the
        // driver inside the same machine run.
        RunOnMachine(card.Setup({}), [&] {
            EXPECT_TRUE(DetectSoundCard());
            result = PlayEmbeddedSong(MakeText(c.text));
            StopMidiDriver();
        });
        EXPECT_EQ(result.matched, c.title != nullptr) << c.text;
        if (c.title != nullptr) {
            // A match writes its title between line ends and returns stop key 0; no match writes
            // nothing.
            EXPECT_EQ(Machine().transcript, std::string("\r\n") + c.title + "\r\n") << c.text;
            EXPECT_EQ(result.stopKey, 0);
        } else {
            EXPECT_EQ(Machine().transcript, "");
        }
    }
}

TEST(EmbeddedSongs, PlayMidiImageWaitsForTheEndOrAKey)
{
    const struct {
        const char* refuse;
        const char* songMs;
        std::vector<ScriptedKey> keys;
        uint8_t result;
        bool stopped;
    } cases[] = {
        {nullptr, "0", {}, 0, false},                    // already over when play returns
        {nullptr, "300", {}, 0, false},                  // ends by itself
        {nullptr, "never", {{50, {'q'}}}, 'q', true},    // a key stops it
        {nullptr, "never", {{50, "\x1bOP"}}, 59, true},  // a 0 code does not
        {"7", "never", {{50, {'k'}}}, 'k', false},       // refusals wait for a key
        {"8", "never", {{50, {'k'}}}, 'k', false},
        {"9", "never", {{50, {'k'}}}, 'k', false},
    };
    for (const auto& c : cases) {
        Card card;
        if (c.refuse != nullptr) setenv("TIRALO_TESTDRV_REFUSE", c.refuse, 1);
        setenv("TIRALO_TESTDRV_SONG_MS", c.songMs, 1);
        TestMachine setup = card.Setup({});
        setup.keys = c.keys;
        // realTimeWaits lets the waits meet the scripted key at 50 ms. With a song length of
        // never, the test driver's song does not end by itself.
        setup.realTimeWaits = true;
        // Starts at 255 so that a run which never assigns result fails the check.
        uint8_t result = 255;
        RunOnMachine(setup, [&] {
            EXPECT_TRUE(DetectSoundCard());
            result = PlayMidiImage(EmbeddedImage(1).bytes);
            StopMidiDriver();
        });
        EXPECT_EQ(result, c.result) << c.refuse << " " << c.songMs;
        const auto calls = card.Calls();
        // The call 10 0 0 0 appears once when a key ends a playing song. It is absent when the
        // song ends by itself, and also after a refusal, even though the key is still returned.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "10 0 0 0"), c.stopped ? 1 : 0) << c.songMs;
        EXPECT_EQ(Machine().transcript, "");
    }
}
