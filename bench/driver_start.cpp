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

namespace {
using Entry = uint16_t (*)(uint16_t, uintptr_t, uintptr_t, uintptr_t);

double MsSinceLaunch(long long launchNs) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec - launchNs) / 1e6;
}
}  // namespace

int main(int argc, char** argv) {
    const char* launch = std::getenv("LAUNCH_NS");
    if (argc != 2 || launch == nullptr) {
        std::fprintf(stderr, "usage: LAUNCH_NS=$(date +%%s%%N) driver_start DRIVER_PATH\n");
        return 2;
    }
    long long launchNs = std::atoll(launch);
    double atMain = MsSinceLaunch(launchNs);
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    Entry entry = module != nullptr ? reinterpret_cast<Entry>(dlsym(module, "MidiDriverEntry")) : nullptr;
    if (entry == nullptr) {
        std::fprintf(stderr, "no driver: %s\n", dlerror());
        return 1;
    }
    double loaded = MsSinceLaunch(launchNs);
    if (entry(0, 0, 0, 0) < 0x0100 || entry(2, reinterpret_cast<uintptr_t>("A220 I5 D1 H5 T6"), 0, 0) != 0) return 1;
    entry(1, reinterpret_cast<uintptr_t>("SYNTH:1 MAP:E MODE:0"), 0, 0);
    if (entry(3, 0, 0, 0) != 0) {
        std::fprintf(stderr, "init refused\n");
        return 1;
    }
    entry(5, 0, 0, 0);
    entry(17, 0xC0, 16, 0);
    double ready = MsSinceLaunch(launchNs);
    entry(17, 0x90, 60, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    entry(17, 0x80, 60, 0);
    entry(4, 0, 0, 0);
    dlclose(module);
    std::printf("%.1f %.1f %.1f %.1f\n", atMain, loaded, ready, ready - loaded);
    return 0;
}
