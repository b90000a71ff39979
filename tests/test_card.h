// A sound card for the unit tests: the recording test driver in a card
// software folder, with the environment that makes the synthesizer voice play.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/test_platform.h"

// A card software folder with the test driver in DRV/, a log, and the
// driver's controls cleared.
struct Card {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tiralo-card-" + std::to_string(getpid()));
    std::filesystem::path log = dir / "calls.log";
    Card()
    {
        std::filesystem::create_directories(dir / "DRV");
        std::filesystem::copy_file(TEST_DRIVER, dir / "DRV" / "CTMIDI.DRV",
                                   std::filesystem::copy_options::overwrite_existing);
        setenv("TIRALO_TESTDRV_LOG", log.c_str(), 1);
        for (const char* control : {"TIRALO_TESTDRV_REFUSE", "TIRALO_TESTDRV_VERSION", "TIRALO_TESTDRV_SONG_MS"})
            unsetenv(control);
    }
    ~Card()
    {
        unsetenv("TIRALO_TESTDRV_LOG");
        std::filesystem::remove_all(dir);
    }
    TestMachine Setup(std::vector<std::string> arguments) const
    {
        TestMachine setup;
        setup.arguments = std::move(arguments);
        setup.environment = {
            {"SOUND", dir.string()}, {"MIDI", "SYNTH:1 MAP:E MODE:0"}, {"BLASTER", "A220 I5 D1 H5 T6"}};
        setup.textMode = false;
        return setup;
    }
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> calls;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) calls.push_back(line);
        std::filesystem::remove(log);
        return calls;
    }
};
