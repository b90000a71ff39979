#include "driver/synth_engine.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/linux/audio_sink.h"

namespace {

constexpr size_t QueueCapacity = 256;  // messages waiting for their frame
constexpr int RenderStepFrames = 512;  // frames per FluidSynth write
// After the last tick of a song, how long sounding voices may keep it "playing".
constexpr uint64_t SongTailLimitFrames = 2 * AudioSampleRate;
constexpr auto PacerPeriod = std::chrono::milliseconds(10);
// FluidSynth's default of 0.2 leaves a single TimGM6mb note at about 4% of
// full scale; 0.5 brings it near 10% and a full song still clear of clipping.
constexpr double SynthGain = 0.5;

struct PendingMessage {
    uint64_t frame;  // stream frame at which it applies
    uint8_t status, data1, data2;
};

struct {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;  // the song that plays or last played
    // Held by the renderer for a whole block and by every call that touches
    // the synthesizer, the player or the song fields below. The renderer only
    // tries it: while another holds it (the SoundFont loads, a song starts),
    // the block is silence, and the output never waits.
    std::mutex synthLock;
    uint16_t* statusWord = nullptr;
    const uint8_t* songImage = nullptr;  // lent by the program
    size_t songLength = 0;
    bool songPlaying = false;
    bool songInTail = false;     // the player has passed the song's last tick
    uint64_t songTailStart = 0;  // frame where the tail began

    // Short messages: one producer (the program's thread), one consumer (the
    // renderer), no lock, so that neither waits for the other.
    std::array<PendingMessage, QueueCapacity> queue{};
    std::atomic<size_t> queueHead{0};  // next to apply; written by the renderer
    std::atomic<size_t> queueTail{0};  // next free slot; written by the program

    bool sinkOpen = false;
    // Without a sink, this thread renders into nothing at the pace of the
    // clock, so that songs still end on time.
    std::thread pacer;
    std::mutex pacerLock;
    std::condition_variable pacerWake;
    bool pacerQuit = false;
    int64_t pacerStartNs = 0;  // monotonic time of the pacer's frame 0
} E;

uint64_t PacerFrameNow() { return AudioFramesIn(MonotonicNs() - E.pacerStartNs); }

// The frame at which a short message called now applies: the frame due to
// sound now, plus what the output may already have rendered beyond it, so
// that the time between messages survives the output's buffering. (The pacer
// renders frames only once they are due.)
uint64_t MessageFrame()
{
    return E.sinkOpen ? AudioSinkFrameNow() + static_cast<uint64_t>(AudioSinkCommittedFrames()) : PacerFrameNow();
}

void StoreStatus(uint16_t value)
{
    if (E.statusWord != nullptr) std::atomic_ref<uint16_t>(*E.statusWord).store(value, std::memory_order_release);
}

void ApplyMessage(const PendingMessage& m)
{
    int channel = m.status & 0x0F;
    switch (m.status & 0xF0) {
    case 0x80: fluid_synth_noteoff(E.synth, channel, m.data1); break;
    case 0x90: fluid_synth_noteon(E.synth, channel, m.data1, m.data2); break;
    case 0xA0: fluid_synth_key_pressure(E.synth, channel, m.data1, m.data2); break;
    case 0xB0: fluid_synth_cc(E.synth, channel, m.data1, m.data2); break;
    case 0xC0: fluid_synth_program_change(E.synth, channel, m.data1); break;
    case 0xD0: fluid_synth_channel_pressure(E.synth, channel, m.data1); break;
    case 0xE0: fluid_synth_pitch_bend(E.synth, channel, m.data1 | m.data2 << 7); break;
    }
}

// Applies the messages due at frame; returns the frame of the next one waiting
// (UINT64_MAX when none waits).
uint64_t ApplyDueMessages(uint64_t frame)
{
    size_t head = E.queueHead.load(std::memory_order_relaxed);
    const size_t tail = E.queueTail.load(std::memory_order_acquire);
    while (head != tail && E.queue[head % QueueCapacity].frame <= frame) {
        ApplyMessage(E.queue[head % QueueCapacity]);
        E.queueHead.store(++head, std::memory_order_release);
    }
    return head != tail ? E.queue[head % QueueCapacity].frame : UINT64_MAX;
}

void RenderFrames(int16_t* samples, int count)
{
    std::array<int16_t, RenderStepFrames> left, right;
    fluid_synth_write_s16(E.synth, count, left.data(), 0, 1, right.data(), 0, 1);
    for (int i = 0; i < count; ++i) samples[i] = static_cast<int16_t>((left[i] + right[i]) / 2);
}

// The song has ended when the player has passed its last tick and the voices
// have died away (or the tail limit is over). The player's own DONE state
// comes about two seconds later, after its stop grace.
void FollowSong(uint64_t frame)
{
    if (!E.songPlaying) return;
    bool ended = fluid_player_get_status(E.player) == FLUID_PLAYER_DONE;
    int total = fluid_player_get_total_ticks(E.player);
    if (!ended && total > 0 && fluid_player_get_current_tick(E.player) >= total) {
        if (!E.songInTail) {
            E.songInTail = true;
            E.songTailStart = frame;
        }
        ended = fluid_synth_get_active_voice_count(E.synth) == 0 || frame - E.songTailStart >= SongTailLimitFrames;
    }
    if (ended) {
        E.songPlaying = false;
        StoreStatus(0);
    }
}

// The sink's render function: splits the block at each waiting message's frame.
void Render(void*, int16_t* samples, int count, uint64_t firstFrame)
{
    std::unique_lock lock(E.synthLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        std::fill(samples, samples + count, int16_t{0});
        return;
    }
    int done = 0;
    while (done < count) {
        uint64_t frame = firstFrame + static_cast<uint64_t>(done);
        uint64_t next = ApplyDueMessages(frame);
        int step = static_cast<int>(std::min<uint64_t>(
            {static_cast<uint64_t>(count - done), next - frame, static_cast<uint64_t>(RenderStepFrames)}));
        RenderFrames(samples + done, step);
        done += step;
    }
    FollowSong(firstFrame + static_cast<uint64_t>(count));
}

void PaceSilently()
{
    std::array<int16_t, RenderStepFrames> discard;
    uint64_t rendered = 0;
    std::unique_lock lock(E.pacerLock);
    while (!E.pacerQuit) {
        E.pacerWake.wait_for(lock, PacerPeriod);
        uint64_t due = PacerFrameNow();
        while (rendered < due) {
            int step = static_cast<int>(std::min<uint64_t>(due - rendered, RenderStepFrames));
            Render(nullptr, discard.data(), step, rendered);
            rendered += static_cast<uint64_t>(step);
        }
    }
}

// The file holds all of its RIFF chunk: the size in its header (little-endian,
// after "RIFF") plus the 8 bytes before the chunk's body.
bool RiffComplete(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    std::array<uint8_t, 8> head{};
    const bool read = std::fread(head.data(), 1, head.size(), file) == head.size();
    const bool sized = std::fseek(file, 0, SEEK_END) == 0;
    const long length = std::ftell(file);
    std::fclose(file);
    const uint64_t chunk =
        uint64_t{head[4]} | uint64_t{head[5]} << 8 | uint64_t{head[6]} << 16 | uint64_t{head[7]} << 24;
    return read && sized && length >= 0 && static_cast<uint64_t>(length) >= chunk + 8;
}

// Loads the SoundFont on a thread of its own while the program's thread opens
// the sound output (a device takes about as long); the output plays silence
// until the instruments are there.
// Only a whole SoundFont 2 file goes to the loader: FluidSynth would hand any
// other (a truncated one too) to libinstpatch, which reports its failures on
// standard error, over the program's screen.
void LoadSoundFont(const char* path, int* fontId)
{
    std::lock_guard lock(E.synthLock);
    *fontId = fluid_is_soundfont(path) && RiffComplete(path) ? fluid_synth_sfload(E.synth, path, 1) : FLUID_FAILED;
}

// FluidSynth registers libinstpatch's GObject types in GLib, which never
// unloads; were FluidSynth and libinstpatch unloaded with the driver, those
// types would point into unmapped code and the next load of the driver would
// find them taken. So the library stays loaded once the driver has used it.
void KeepFluidSynthLoaded()
{
    Dl_info library{};
    if (dladdr(reinterpret_cast<void*>(&new_fluid_synth), &library) == 0 || library.dli_fname == nullptr) return;
    void* handle = dlopen(library.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    if (handle != nullptr) dlclose(handle);
}

void StopSongLocked()
{
    if (E.player != nullptr) {
        fluid_player_stop(E.player);
        delete_fluid_player(E.player);
        E.player = nullptr;
    }
    if (E.songPlaying) {
        fluid_synth_all_sounds_off(E.synth, -1);
        E.songPlaying = false;
        StoreStatus(0);
    }
}

}  // namespace

bool EngineStart(const char* soundFontPath, bool gsBankSelect)
{
    if (E.synth != nullptr) return true;
    KeepFluidSynthLoaded();
    // The driver speaks to no one: FluidSynth's messages would land on the program's screen.
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) fluid_set_log_function(level, nullptr, nullptr);
    E.settings = new_fluid_settings();
    if (E.settings == nullptr) return false;
    fluid_settings_setnum(E.settings, "synth.sample-rate", AudioSampleRate);
    fluid_settings_setnum(E.settings, "synth.gain", SynthGain);
    fluid_settings_setint(E.settings, "synth.lock-memory", 0);  // no need to pin 6 MB of samples
    // A preset's samples load when a channel first selects it: the SoundFont
    // load reads only the piano and the drum kit, which the reset selects,
    // and a program change reads its instrument's samples where it is
    // applied, in the renderer (well under a millisecond each from TimGM6mb).
    fluid_settings_setint(E.settings, "synth.dynamic-sample-loading", 1);
    fluid_settings_setstr(E.settings, "synth.midi-bank-select", gsBankSelect ? "gs" : "gm");
    E.synth = new_fluid_synth(E.settings);
    if (E.synth == nullptr) {
        EngineStop();
        return false;
    }
    int fontId = FLUID_FAILED;
    std::thread loader(LoadSoundFont, soundFontPath, &fontId);
    E.sinkOpen = AudioSinkOpen(Render, nullptr, AudioFeed::Pulled);
    loader.join();
    if (fontId == FLUID_FAILED) {
        EngineStop();
        return false;
    }
    if (E.sinkOpen) AudioSinkStart();
    if (!E.sinkOpen) {
        E.pacerQuit = false;
        E.pacerStartNs = MonotonicNs();
        E.pacer = std::thread(PaceSilently);
    }
    return true;
}

void EngineStop()
{
    if (E.sinkOpen) AudioSinkClose();
    E.sinkOpen = false;
    if (E.pacer.joinable()) {
        {
            std::lock_guard lock(E.pacerLock);
            E.pacerQuit = true;
        }
        E.pacerWake.notify_one();
        E.pacer.join();
    }
    if (E.synth != nullptr) StopSongLocked();
    E.statusWord = nullptr;
    E.songImage = nullptr;
    E.songLength = 0;
    E.queueHead.store(0);
    E.queueTail.store(0);
    if (E.synth != nullptr) delete_fluid_synth(E.synth);
    E.synth = nullptr;
    if (E.settings != nullptr) delete_fluid_settings(E.settings);
    E.settings = nullptr;
}

bool EngineRunning() { return E.synth != nullptr; }

void EngineReset()
{
    std::lock_guard lock(E.synthLock);
    fluid_synth_system_reset(E.synth);
}

bool EngineShortMessage(uint8_t status, uint8_t data1, uint8_t data2)
{
    if (status < 0x80 || status > 0xEF || data1 > 0x7F || data2 > 0x7F) return false;
    const size_t tail = E.queueTail.load(std::memory_order_relaxed);
    if (tail - E.queueHead.load(std::memory_order_acquire) == QueueCapacity) return false;
    E.queue[tail % QueueCapacity] = PendingMessage{MessageFrame(), status, data1, data2};
    E.queueTail.store(tail + 1, std::memory_order_release);
    if ((status & 0xF0) == 0x90 && data2 > 0 && E.sinkOpen) AudioSinkSoundDue();
    return true;
}

void EngineSetStatusWord(uint16_t* word)
{
    std::lock_guard lock(E.synthLock);
    E.statusWord = word;
    StoreStatus(E.songPlaying ? 1 : 0);
}

void EngineSetSong(const uint8_t* image, size_t length)
{
    std::lock_guard lock(E.synthLock);
    StopSongLocked();
    E.songImage = image;
    E.songLength = length;
}

bool EnginePlay()
{
    {
        std::lock_guard lock(E.synthLock);
        StopSongLocked();
        if (E.songImage == nullptr) return false;
        E.player = new_fluid_player(E.synth);
        if (E.player == nullptr) return false;
        if (fluid_player_add_mem(E.player, E.songImage, E.songLength) != FLUID_OK ||
            fluid_player_play(E.player) != FLUID_OK) {
            delete_fluid_player(E.player);
            E.player = nullptr;
            return false;
        }
        E.songPlaying = true;
        E.songInTail = false;
        StoreStatus(1);
    }
    // Rendered without the lock: the renderer only tries it.
    if (E.sinkOpen) AudioSinkSoundDue();
    return true;
}

void EngineStopSong()
{
    std::lock_guard lock(E.synthLock);
    StopSongLocked();
}
