// libFuzzer target: arbitrary bytes as a command line, through argument
// splitting and conversion, selection and the notation interpreter, on the
// virtual machine. The first byte chooses the screen; the rest are the arguments.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "tests/test_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    TestMachine setup;
    setup.textMode = (data[0] & 1) != 0;
    setup.columns = (data[0] & 2) != 0 ? 40 : 80;
    setup.rows = (data[0] & 4) != 0 ? 50 : 25;
    setup.inputEnds = true;   // every prompt is answered at once
    setup.realFiles = false;  // a MIDI clause must not touch the disk
    // The longest line the notation can write (Z99 and one letter a whole
    // note) lasts about 42 minutes: a run longer than an hour is a hang.
    setup.budgetMs = 60 * 60 * 1000;
    // The arguments as the host hands them over: any bytes, separated by the
    // zero bytes that end them; the machine splits and converts them as the
    // program does.
    std::string argument;
    for (size_t i = 1; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            setup.arguments.push_back(argument);
            argument.clear();
        } else {
            argument += static_cast<char>(data[i]);
        }
    }
    try {
        RunTiralo(setup);
    } catch (const std::runtime_error&) {
        __builtin_trap();  // out of virtual time: the run would not end
    }
    return 0;
}
