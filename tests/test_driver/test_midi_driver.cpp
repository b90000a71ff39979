// A stand-in CTMIDI.DRV for the tests: it plays nothing, records every call,
// and answers as the environment tells it. The variables are read anew at
// every call, so a test in the same process may change them between runs.
//
//   TIRALO_TESTDRV_LOG=PATH       append one line per call to PATH:
//                                 "FN AX DX CX" in decimal; for functions 1 and
//                                 2 "FN TEXT" instead, the text's bytes as
//                                 given (code page 437): 2 A220 I5 D1 H5 T6
//   TIRALO_TESTDRV_REFUSE=2,3     these functions answer 1 (refused) and do
//                                 nothing else; 0 is governed by the next one
//   TIRALO_TESTDRV_VERSION=0x00FF the answer of function 0 (C number syntax:
//                                 0x hex, 0 octal, else decimal; default 0x0100)
//   TIRALO_TESTDRV_SONG_MS=N      function 9 sets the status word (function 7)
//                                 to 1 and clears it to 0 after N ms; N = 0 (or
//                                 unset) leaves it 0 at once
//   TIRALO_TESTDRV_SONG_MS=never  function 9 sets the word to 1 and only
//                                 function 10 or 4 clears it
//
// Every other function answers 0, except numbers the real driver lacks
// (6, 11..16, 18 and up), which answer 0xFFFF as it does.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "midi/driver_interface.h"

namespace {

struct {
    uint16_t* statusWord = nullptr;  // from function 7
    std::thread songTimer;           // clears the status word when the song "ends"
    std::mutex timerLock;
    std::condition_variable timerWake;
    bool timerCancelled = false;
} T;

const char* Setting(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool Refuses(uint16_t function)
{
    std::string list = Setting("TIRALO_TESTDRV_REFUSE");
    for (const char* p = list.c_str(); *p != '\0';) {
        char* end = nullptr;
        unsigned long number = std::strtoul(p, &end, 0);
        if (end == p) break;
        if (number == function) return true;
        p = *end == ',' ? end + 1 : end;
    }
    return false;
}

void Record(uint16_t function, uintptr_t ax, uintptr_t dx, uintptr_t cx)
{
    const char* path = Setting("TIRALO_TESTDRV_LOG");
    if (*path == '\0') return;
    std::FILE* log = std::fopen(path, "a");
    if (log == nullptr) return;
    if ((function == 1 || function == 2) && ax != 0)
        std::fprintf(log, "%u %s\n", function, reinterpret_cast<const char*>(ax));
    else std::fprintf(log, "%u %ju %ju %ju\n", function, uintmax_t{ax}, uintmax_t{dx}, uintmax_t{cx});
    std::fclose(log);
}

void StoreStatus(uint16_t value)
{
    if (T.statusWord != nullptr) std::atomic_ref<uint16_t>(*T.statusWord).store(value, std::memory_order_release);
}

void CancelSongTimer()
{
    if (!T.songTimer.joinable()) return;
    {
        std::lock_guard lock(T.timerLock);
        T.timerCancelled = true;
    }
    T.timerWake.notify_one();
    T.songTimer.join();
}

void StartSong()
{
    CancelSongTimer();
    const char* length = Setting("TIRALO_TESTDRV_SONG_MS");
    if (std::strcmp(length, "never") == 0) {
        StoreStatus(1);
        return;
    }
    long ms = std::strtol(length, nullptr, 10);
    if (ms <= 0) {
        StoreStatus(0);
        return;
    }
    StoreStatus(1);
    T.timerCancelled = false;
    T.songTimer = std::thread([ms] {
        std::unique_lock lock(T.timerLock);
        if (!T.timerWake.wait_for(lock, std::chrono::milliseconds(ms), [] { return T.timerCancelled; })) StoreStatus(0);
    });
}

}  // namespace

extern "C" __attribute__((visibility("default"))) uint16_t MidiDriverEntry(uint16_t function, uintptr_t ax,
                                                                           uintptr_t dx, uintptr_t cx)
{
    Record(function, ax, dx, cx);
    if (function == 0) {
        const char* version = Setting("TIRALO_TESTDRV_VERSION");
        return *version == '\0' ? DriverVersionOne : static_cast<uint16_t>(std::strtoul(version, nullptr, 0));
    }
    if (function == 6 || (function >= 11 && function <= 16) || function >= 18) return DriverNotSupported;
    if (Refuses(function)) return DriverRefused;
    switch (function) {
    case 4:
        CancelSongTimer();
        StoreStatus(0);
        T.statusWord = nullptr;
        break;
    case 7: T.statusWord = reinterpret_cast<uint16_t*>(ax); break;
    case 9: StartSong(); break;
    case 10:
        CancelSongTimer();
        StoreStatus(0);
        break;
    }
    return 0;
}
