// The unit tests' machine: the platform interface on a virtual clock, with a
// recorded screen, scripted keys and mouse, and a recorded speaker. A whole
// song plays in microseconds.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/key_buffer.h"
#include "platform/screen_model.h"

struct ScriptedKey {
    uint64_t atMs;      // arrives at this virtual time
    std::string bytes;  // as a terminal sends them ("\x1bOP" is F1), decoded by the real decoder
};
struct ScriptedMouse {
    uint64_t atMs;
    int column, row;
};
struct SpeakerEvent {
    uint64_t atMs;
    uint16_t hz;  // 0: off
};
struct Tone {
    uint64_t startMs, lengthMs;
    uint16_t hz;
};

struct TestMachine {
    // Set up before a run.
    std::vector<std::string> arguments;  // as the host hands them over: UTF-8, any bytes but 0
    std::map<std::string, std::string> environment;
    int columns = 80, rows = 25;
    bool textMode = true;
    uint8_t startAttribute = DefaultAttribute;
    int32_t startTimeOfDayMs = 9 * 3600 * 1000;  // 09:00:00.00
    std::vector<ScriptedKey> keys;
    bool inputEnds = false;  // no more keys once the script is used up
    bool mousePresent = false;
    int mouseColumn = 1, mouseRow = 1;
    std::vector<ScriptedMouse> mouseMoves;
    uint64_t breakAtMs = UINT64_MAX;  // Ctrl-C
    uint64_t budgetMs = 3'600'000;    // a run longer than this in virtual time fails
    bool realTimeWaits = false;       // AwaitInput also sleeps a little for real (driver threads)
    bool realFiles = true;            // false: files are kept in fileContents, not on disk

    // What the run did.
    uint64_t nowMs = 0;
    ScreenModel screen;      // set up beforehand to start on a screen with content
    std::string transcript;  // every ConsoleWrite, in order
    std::vector<SpeakerEvent> speaker;
    bool mousePointerShown = true;
    bool speakerPrepared = false;  // SpeakerPrepare was called
    std::vector<std::string> filesCreated;
    std::vector<std::string> fileContents;  // without realFiles: what was written, by creation
    int exitCode = -1;
    size_t nextKey = 0;   // the first scripted input not yet arrived
    KeyBuffer keyBuffer;  // arrived input, decoded as the host decodes it
};

[[nodiscard]] TestMachine& Machine();
// A fresh machine (the setup of the given one) and a fresh system (SystemStart,
// as the program starts); runs body until it returns or the program ends, and
// returns the exit code (-1 when body returned).
int RunOnMachine(TestMachine setup, const std::function<void()>& body);
// Runs the program entry on a fresh machine; returns the exit code.
int RunTiralo(TestMachine setup);
// The same with the arguments only.
int RunTiralo(std::vector<std::string> arguments);
// Tones and rests from the speaker record: each SpeakerOn to the next event.
[[nodiscard]] std::vector<Tone> SpeakerTones();
// The transcript with CR LF as "\n" and lone CRs kept.
[[nodiscard]] std::string Output();
