// Starts CTMIDI.DRV as the program does (dlopen, version, BLASTER, MIDI, init,
// function 5, program change), sounds one short note, and prints the moments
// of the start on one line, in ms since LAUNCH_NS (CLOCK_REALTIME, ns, set by
// the caller just before it started this process):
//   launch_to_main  launch_to_loaded  launch_to_ready  init_ms
//   driver_start DRIVER_PATH
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "midi/driver_interface.h"

namespace {
using Entry = uint16_t (*)(uint16_t, uintptr_t, uintptr_t, uintptr_t);
Entry entry = nullptr;

uint16_t Call(DriverFunction function, uintptr_t ax = 0, uintptr_t dx = 0, uintptr_t cx = 0)
{
    return entry(static_cast<uint16_t>(function), ax, dx, cx);
}

double MsSinceLaunch(long long launchNs)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec - launchNs) / 1e6;
}
}  // namespace

int main(int argc, char** argv)
{
    const char* launch = std::getenv("LAUNCH_NS");
    if (argc != 2 || launch == nullptr) {
        std::fprintf(stderr, "usage: LAUNCH_NS=$(date +%%s%%N) driver_start DRIVER_PATH\n");
        return 2;
    }
    long long launchNs = std::atoll(launch);
    double atMain = MsSinceLaunch(launchNs);
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    entry = module != nullptr ? reinterpret_cast<Entry>(dlsym(module, "MidiDriverEntry")) : nullptr;
    if (entry == nullptr) {
        std::fprintf(stderr, "no driver: %s\n", dlerror());
        return 1;
    }
    double loaded = MsSinceLaunch(launchNs);
    if (Call(DriverFunction::Version) < DriverVersionOne ||
        Call(DriverFunction::SetBlaster, reinterpret_cast<uintptr_t>("A220 I5 D1 H5 T6")) != DriverDone)
        return 1;
    Call(DriverFunction::SetMidi, reinterpret_cast<uintptr_t>("SYNTH:1 MAP:E MODE:0"));
    if (Call(DriverFunction::Init) != DriverDone) {
        std::fprintf(stderr, "init refused\n");
        return 1;
    }
    Call(DriverFunction::AfterInit);
    Call(DriverFunction::ShortMessage, ProgramChangeStatus, 16);
    double ready = MsSinceLaunch(launchNs);
    Call(DriverFunction::ShortMessage, NoteOnStatus, 60, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Call(DriverFunction::ShortMessage, NoteOffStatus, 60, 0);
    Call(DriverFunction::Terminate);
    dlclose(module);
    std::printf("%.1f %.1f %.1f %.1f\n", atMain, loaded, ready, ready - loaded);
    return 0;
}
