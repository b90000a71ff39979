#include "platform/linux/audio_sink.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <pthread.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/linux/audio_setting.h"
#include "platform/linux/pulse_output.h"
#include "platform/wav_writer.h"

namespace {
enum class SinkKind { Closed, Server, Device, Wav };

// The device's buffer: 1024 frames (23 ms). A sound server on a busy two-core
// machine dropped blocks of sound with 256 and 512 frames (3 runs in 10 at 512)
// and none with 1024.
constexpr int DeviceBlockFrames = 1024;
// The WAV thread's step: it only sets how often the thread wakes. A pulled
// feed is rendered in small steps (5.8 ms), as a device would ask; a pushed
// feed's frames are known ahead, and larger steps (46 ms) cost fewer wake-ups.
constexpr int WavPulledBlockFrames = 256;
constexpr int WavPushedBlockFrames = 2048;
constexpr int64_t NsPerSecond = 1'000'000'000;
// How long a closing device may take to play what is still due before it is cut.
constexpr int64_t DrainLimitNs = 2 * NsPerSecond;
constexpr int64_t DrainPollNs = 2'000'000;
constexpr int64_t HandOverNs = 1'000'000;  // time to hand a stamped change over

// The sound server keeps this much sound in the stream by asking for frames:
// enough that a loaded machine does not let it run dry. A pushed stream holds
// each note whole once it starts, and is filled beyond the pushed frames only
// down to a cushion.
constexpr int ServerTargetFrames = AudioSampleRate * 20 / 1000;
// What a pushed stream keeps when the program is late with its next push.
constexpr int ServerCushionFrames = AudioSampleRate * 3 / 1000;
// A pushed stream's first frame is the first it plays: the first note sounds
// at once.
constexpr int ServerLeadFrames = 0;
// A pushed feed's caller runs this far ahead of its sound, so that it may wake
// this late and still push the next note in time (measured on a shared
// two-core machine with stress-ng keeping both cores busy: 30 to 130 ms late
// at times; 50 ms left a late note in one run of three, 100 ms in one of 16).
constexpr int64_t PushedAheadNs = 100'000'000;
// A push renders this far at most; the server asks for the rest in time.
constexpr uint64_t PushAheadFrames = AudioSampleRate;
constexpr int RenderBlockFrames = 1024;  // the most a render call is asked for
// How long a closing stream may take beyond the sound still due.
constexpr int64_t CloseLimitNs = NsPerSecond / 2;

// SDL2 and ALSA are loaded at the first device open, not linked: a run that
// plays nothing, or plays into a file, skips loading them and the fifty
// libraries behind SDL2 (about 5 ms of start-up).
struct SoundLibraries {
    bool tried = false;
    bool loaded = false;
    decltype(&SDL_SetHint) setHint = nullptr;
    decltype(&SDL_InitSubSystem) initSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) quitSubSystem = nullptr;
    decltype(&SDL_OpenAudioDevice) openAudioDevice = nullptr;
    decltype(&SDL_PauseAudioDevice) pauseAudioDevice = nullptr;
    decltype(&SDL_CloseAudioDevice) closeAudioDevice = nullptr;
    // nullptr without ALSA:
    decltype(&snd_lib_error_set_handler) setAlsaErrorHandler = nullptr;
    decltype(&snd_pcm_open) alsaOpen = nullptr;
    decltype(&snd_pcm_close) alsaClose = nullptr;
};

struct SinkState {
    SinkKind kind = SinkKind::Closed;
    AudioFeed feed = AudioFeed::Pulled;
    AudioRenderFn render = nullptr;
    void* context = nullptr;
    std::atomic<uint64_t> renderedFrames{0};  // frames handed to the output so far
    std::atomic<uint64_t> pushedFrames{0};    // pushed feed: frames known so far
    bool closing = false;                     // server: the end is written; with the stream locked
    // Server, pulled feed: no frames go to the stream before the first sound
    // is due; written with the stream locked, by the caller's thread only.
    bool awaitingSound = false;

    // Device: where the latest block started, published by the callback under a
    // sequence lock so that AudioSinkFrameNow reads a consistent pair.
    SDL_AudioDeviceID device = 0;
    int deviceBlock = 0;  // frames per callback, as the device granted
    SoundLibraries lib;
    std::atomic<uint32_t> blockSeq{0};
    std::atomic<uint64_t> blockFrame{0};
    std::atomic<int64_t> blockNs{0};
    std::atomic<int> blockCount{0};

    // WAV: a thread that appends each block once its last frame is due.
    WavWriter wav;
    pthread_t thread{};
    std::atomic<bool> stopping{false};
    std::atomic<bool> started{false};
    std::atomic<int64_t> startNs{0};  // monotonic time of frame 0, once started
};
SinkState S;

// ALSA reports a missing card by printing to standard error; the program says
// nothing of its own when there is no sound, so those reports are dropped.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

int64_t FramesToNs(uint64_t frames)
{
    return static_cast<int64_t>(frames / AudioSampleRate) * NsPerSecond +
           static_cast<int64_t>(frames % AudioSampleRate) * NsPerSecond / AudioSampleRate;
}

// Renders the frames from the last rendered one up to endFrame and hands them
// to output block by block.
void RenderFrames(uint64_t endFrame, void (*output)(const int16_t* samples, int count))
{
    int16_t block[RenderBlockFrames];
    uint64_t frame = S.renderedFrames.load(std::memory_order_relaxed);
    while (frame < endFrame) {
        const int count = static_cast<int>(std::min<uint64_t>(RenderBlockFrames, endFrame - frame));
        S.render(S.context, block, count, frame);
        output(block, count);
        frame += static_cast<uint64_t>(count);
        S.renderedFrames.store(frame, std::memory_order_release);
    }
}

// ---- Sound server ----------------------------------------------------------

// With the stream locked.
void RenderToServer(uint64_t endFrame) { RenderFrames(endFrame, PulseWrite); }

// Writes count frames of silence to the stream; with the stream locked.
void SilenceToServer(int count)
{
    static constexpr int16_t silence[RenderBlockFrames] = {};
    for (int done = 0; done < count; done += RenderBlockFrames)
        PulseWrite(silence, std::min(RenderBlockFrames, count - done));
}

uint64_t ServerFrameNow()
{
    PulseLock();
    const uint64_t played = PulsePlayedFrames();
    PulseUnlock();
    return played;
}

// A pushed stream is filled past what the program has made known only as far
// as keeps the server from running dry: a change that comes late then moves
// the rest of the play on (see the speaker's timeline) instead of leaving a gap.
void ServerRequest(int frames)
{
    if (S.closing) {
        SilenceToServer(frames);
        return;
    }
    if (S.awaitingSound) return;
    uint64_t end = S.renderedFrames.load(std::memory_order_relaxed) + static_cast<uint64_t>(frames);
    if (S.feed == AudioFeed::Pushed) {
        // Nothing before the first push: the play's first frame is the stream's first.
        const uint64_t pushed = S.pushedFrames.load(std::memory_order_acquire);
        end = pushed == 0
                  ? 0
                  : std::min(end, std::max(pushed, PulsePlayedFrames() + static_cast<uint64_t>(ServerCushionFrames)));
    }
    RenderToServer(end);
}

void PushToServer(uint64_t endFrame)
{
    PulseLock();
    RenderToServer(std::min(endFrame, S.renderedFrames.load(std::memory_order_relaxed) + PushAheadFrames));
    PulseUnlock();
}

// Plays exactly up to endFrame, then closes. The stream goes on with silence
// beyond the end (a note cut short by the end of the run is cut there), a
// target's worth at once and then as the server asks, until the end has
// played: a stream that ran dry would lose the end of the last note, and play
// it after a gap from what its resampler still held.
void CloseServer(uint64_t endFrame)
{
    PulseLock();
    RenderToServer(endFrame);
    S.closing = true;
    SilenceToServer(ServerTargetFrames);
    PulseUnlock();
    const uint64_t played = ServerFrameNow();
    const int64_t giveUp = MonotonicNs() + FramesToNs(endFrame > played ? endFrame - played : 0) + CloseLimitNs;
    while (ServerFrameNow() < endFrame && MonotonicNs() < giveUp) SleepUntilNs(MonotonicNs() + HandOverNs);
    PulseClose(MonotonicNs());
    S.closing = false;
}

[[nodiscard]] bool OpenDevice();

// The server natively; without one, the device through SDL2. A server that
// is there but does not answer is no device: SDL2 would wait on it too.
[[nodiscard]] bool OpenServerOrDevice()
{
    switch (PulseOpen(ServerRequest, ServerTargetFrames, S.feed)) {
    case PulseOpenResult::Open: S.kind = SinkKind::Server; return true;
    case PulseOpenResult::NoAnswer: return false;
    case PulseOpenResult::NoServer: break;
    }
    return OpenDevice();
}

// ---- Device ----------------------------------------------------------------

void DeviceCallback(void*, Uint8* stream, int bytes)
{
    const int count = bytes / static_cast<int>(sizeof(int16_t));
    const uint64_t first = S.renderedFrames.load(std::memory_order_relaxed);
    S.render(S.context, reinterpret_cast<int16_t*>(stream), count, first);

    const uint32_t seq = S.blockSeq.load(std::memory_order_relaxed);
    S.blockSeq.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    S.blockFrame.store(first, std::memory_order_relaxed);
    S.blockNs.store(MonotonicNs(), std::memory_order_relaxed);
    S.blockCount.store(count, std::memory_order_relaxed);
    S.blockSeq.store(seq + 2, std::memory_order_release);
    S.renderedFrames.store(first + count, std::memory_order_release);
}

uint64_t DeviceFrameNow()
{
    uint64_t frame;
    int64_t ns;
    int count;
    uint32_t before, after;
    do {
        before = S.blockSeq.load(std::memory_order_acquire);
        frame = S.blockFrame.load(std::memory_order_relaxed);
        ns = S.blockNs.load(std::memory_order_relaxed);
        count = S.blockCount.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        after = S.blockSeq.load(std::memory_order_relaxed);
    } while (before != after || (before & 1) != 0);
    if (ns == 0) return 0;  // no block yet
    // The block just rendered starts sounding as the one before it runs out:
    // its frames fall due one by one from the time it was handed over.
    const uint64_t elapsed = AudioFramesIn(MonotonicNs() - ns);
    return frame + std::min<uint64_t>(elapsed, static_cast<uint64_t>(count));
}

template <typename Fn>
[[nodiscard]] bool Bind(void* library, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn>(dlsym(library, name));
    return fn != nullptr;
}

// Loaded once and kept: SDL's own threads and modules live in them.
[[nodiscard]] bool LoadLibraries()
{
    SoundLibraries& lib = S.lib;
    if (lib.tried) return lib.loaded;
    lib.tried = true;
    if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL))
        if (!Bind(alsa, "snd_lib_error_set_handler", lib.setAlsaErrorHandler) ||
            !Bind(alsa, "snd_pcm_open", lib.alsaOpen) || !Bind(alsa, "snd_pcm_close", lib.alsaClose))
            lib.setAlsaErrorHandler = nullptr, lib.alsaOpen = nullptr, lib.alsaClose = nullptr;
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    lib.loaded =
        sdl != nullptr && Bind(sdl, "SDL_SetHint", lib.setHint) && Bind(sdl, "SDL_InitSubSystem", lib.initSubSystem) &&
        Bind(sdl, "SDL_QuitSubSystem", lib.quitSubSystem) && Bind(sdl, "SDL_OpenAudioDevice", lib.openAudioDevice) &&
        Bind(sdl, "SDL_PauseAudioDevice", lib.pauseAudioDevice) &&
        Bind(sdl, "SDL_CloseAudioDevice", lib.closeAudioDevice);
    return lib.loaded;
}

void SetAlsaErrorHandler(snd_lib_error_handler_t handler)
{
    if (S.lib.setAlsaErrorHandler != nullptr) S.lib.setAlsaErrorHandler(handler);
}

// Also takes the quiet handler out of ALSA: this code may live in a module that
// is unloaded later.
void QuitAudio()
{
    S.lib.quitSubSystem(SDL_INIT_AUDIO);
    SetAlsaErrorHandler(nullptr);
}

// ALSA's default device can be opened at all. SDL2 is started only for one
// that can: shutting SDL2's audio down again waits for its device-watching
// thread, up to 100 ms (measured: driver ready 113 ms without a device, 30 ms
// with this check).
[[nodiscard]] bool AlsaDefaultOpens()
{
    if (S.lib.alsaOpen == nullptr) return false;
    snd_pcm_t* pcm = nullptr;
    if (S.lib.alsaOpen(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) != 0) return false;
    S.lib.alsaClose(pcm);
    return true;
}

[[nodiscard]] bool OpenDevice()
{
    if (!LoadLibraries()) return false;
    SetAlsaErrorHandler(QuietAlsaError);
    // Only ALSA: the sound server was tried already, and the other backends
    // (JACK among them) print their own complaints when nothing answers. A
    // user's choice still rules.
    const char* chosen = std::getenv("SDL_AUDIODRIVER");
    if (chosen == nullptr || *chosen == '\0') {
        if (!AlsaDefaultOpens()) {
            SetAlsaErrorHandler(nullptr);
            return false;
        }
        S.lib.setHint(SDL_HINT_AUDIODRIVER, "alsa");
    }
    if (S.lib.initSubSystem(SDL_INIT_AUDIO) != 0) {
        QuitAudio();
        return false;
    }

    SDL_AudioSpec want{};
    want.freq = AudioSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = DeviceBlockFrames;
    want.callback = DeviceCallback;
    SDL_AudioSpec have{};
    S.device = S.lib.openAudioDevice(nullptr, 0, &want, &have, 0);
    if (S.device == 0) {
        QuitAudio();
        return false;
    }
    S.deviceBlock = have.samples;
    S.kind = SinkKind::Device;
    S.lib.pauseAudioDevice(S.device, 0);
    return true;
}

void CloseDevice(uint64_t endFrame)
{
    // Wait until endFrame has been handed over and then for one more block,
    // which carries it through the device's own buffer.
    const uint64_t target = endFrame + static_cast<uint64_t>(S.deviceBlock);
    const int64_t giveUp = MonotonicNs() + DrainLimitNs;
    while (S.renderedFrames.load(std::memory_order_acquire) < target && MonotonicNs() < giveUp)
        SleepUntilNs(MonotonicNs() + DrainPollNs);
    S.lib.closeAudioDevice(S.device);
    S.device = 0;
    QuitAudio();
}

// ---- WAV file --------------------------------------------------------------

void RenderToWav(uint64_t endFrame)
{
    RenderFrames(endFrame,
                 [](const int16_t* samples, int count) { WavAppend(S.wav, samples, static_cast<size_t>(count)); });
}

// Renders each block when its last frame falls due, so an event stamped for a
// frame is taken as long as it arrives before that frame's moment. A pushed
// feed's frames are rendered a block per block's time once they are known, so
// the file never guesses and grows at the pace of the sound.
void* WavThread(void*)
{
    uint64_t frame = 0;
    const int block = S.feed == AudioFeed::Pushed ? WavPushedBlockFrames : WavPulledBlockFrames;
    while (!S.stopping.load(std::memory_order_acquire)) {
        uint64_t next = frame + static_cast<uint64_t>(block);
        if (S.feed == AudioFeed::Pushed || !S.started.load(std::memory_order_acquire))
            SleepUntilNs(MonotonicNs() + FramesToNs(static_cast<uint64_t>(block)));
        else SleepUntilNs(S.startNs.load(std::memory_order_relaxed) + FramesToNs(next));
        if (S.stopping.load(std::memory_order_acquire)) break;
        if (S.feed == AudioFeed::Pushed) next = std::min(next, S.pushedFrames.load(std::memory_order_acquire));
        else if (!S.started.load(std::memory_order_acquire)) continue;
        RenderToWav(next);
        frame = next;
    }
    return nullptr;
}

[[nodiscard]] bool OpenWav(const char* path)
{
    if (!WavOpen(S.wav, path, AudioSampleRate)) return false;
    S.stopping.store(false);
    S.startNs.store(MonotonicNs());
    S.started.store(S.feed == AudioFeed::Pushed, std::memory_order_release);
    S.kind = SinkKind::Wav;
    if (pthread_create(&S.thread, nullptr, WavThread, nullptr) != 0) {
        WavClose(S.wav);
        S.kind = SinkKind::Closed;
        return false;
    }
    return true;
}

void CloseWav(uint64_t endFrame)
{
    S.stopping.store(true, std::memory_order_release);
    pthread_join(S.thread, nullptr);
    RenderToWav(endFrame);
    WavClose(S.wav);
    if (S.wav.error == 0) return;
    const auto failed = reinterpret_cast<AudioRecordingFailedFn>(dlsym(RTLD_DEFAULT, AudioRecordingFailedName));
    if (failed != nullptr) failed();
}
}  // namespace

int64_t MonotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * NsPerSecond + now.tv_nsec;
}

void SleepUntilNs(int64_t deadlineNs)
{
    const timespec deadline{static_cast<time_t>(deadlineNs / NsPerSecond), static_cast<long>(deadlineNs % NsPerSecond)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

uint64_t AudioFramesIn(int64_t ns)
{
    if (ns <= 0) return 0;
    return static_cast<uint64_t>(ns / NsPerSecond) * AudioSampleRate +
           static_cast<uint64_t>(ns % NsPerSecond) * AudioSampleRate / NsPerSecond;
}

bool AudioSinkRecords() { return ReadAudioSetting().output == AudioOutput::Wav; }

void AudioSinkPrepare()
{
    if (ReadAudioSetting().output == AudioOutput::Device) PulsePrepare();
}

bool AudioSinkOpen(AudioRenderFn render, void* context, AudioFeed feed)
{
    if (S.kind != SinkKind::Closed || render == nullptr) return false;
    S.render = render;
    S.context = context;
    S.feed = feed;
    S.awaitingSound = feed == AudioFeed::Pulled;
    S.renderedFrames.store(0);
    S.pushedFrames.store(0);
    S.blockSeq.store(0);
    S.blockNs.store(0);

    const AudioSetting setting = ReadAudioSetting();
    if (setting.output == AudioOutput::Device) return OpenServerOrDevice();
    if (setting.output == AudioOutput::Wav && !setting.path.empty()) return OpenWav(setting.path.c_str());
    return false;  // "none", or a destination this program does not know: silence
}

int AudioSinkWavError() { return S.wav.error; }

void AudioSinkStart()
{
    if (S.kind != SinkKind::Wav || S.started.load(std::memory_order_relaxed)) return;
    S.startNs.store(MonotonicNs(), std::memory_order_relaxed);
    S.started.store(true, std::memory_order_release);
}

// The frames the stream asked for while it waited go to it at once, and it
// starts playing with them.
void AudioSinkSoundDue()
{
    if (S.kind != SinkKind::Server || !S.awaitingSound) return;
    PulseLock();
    S.awaitingSound = false;
    RenderToServer(S.renderedFrames.load(std::memory_order_relaxed) + static_cast<uint64_t>(PulseWritableFrames()));
    PulsePlay();
    PulseUnlock();
}

void AudioSinkPushUntil(uint64_t endFrame)
{
    if (S.feed != AudioFeed::Pushed || endFrame <= S.pushedFrames.load(std::memory_order_relaxed)) return;
    S.pushedFrames.store(endFrame, std::memory_order_release);
    if (S.kind == SinkKind::Server) PushToServer(endFrame);
}

int AudioSinkLeadFrames()
{
    switch (S.kind) {
    case SinkKind::Server: return ServerLeadFrames;
    // SDL2 pulls blocks ahead of time whatever was pushed (see AudioSinkCommittedFrames).
    case SinkKind::Device:
        return AudioSinkCommittedFrames() + static_cast<int>(AudioFramesIn(LateWakeUpNs + HandOverNs));
    case SinkKind::Wav:
    case SinkKind::Closed: break;
    }
    return 0;
}

int64_t AudioSinkAheadNs()
{
    if (S.feed != AudioFeed::Pushed) return 0;
    return S.kind == SinkKind::Server || S.kind == SinkKind::Wav ? PushedAheadNs : 0;
}

uint64_t AudioSinkFrameNow()
{
    switch (S.kind) {
    case SinkKind::Server: return ServerFrameNow();
    case SinkKind::Device: return DeviceFrameNow();
    case SinkKind::Wav:
        if (S.feed == AudioFeed::Pushed) return S.pushedFrames.load(std::memory_order_relaxed);
        if (!S.started.load(std::memory_order_acquire)) return 0;
        return AudioFramesIn(MonotonicNs() - S.startNs.load(std::memory_order_relaxed));
    case SinkKind::Closed: break;
    }
    return 0;
}

int AudioSinkCommittedFrames()
{
    // A device renders one block ahead of what sounds, and a sound server asks
    // for blocks up to about another block early (measured: 17 ms with
    // 1024-frame blocks); a server stream is filled up to its target and no
    // further (measured: 19.9 ms at most with a 20 ms target), and a change
    // takes up to 2 ms to hand over; a stream that waits for its first sound
    // holds nothing yet; the WAV thread renders frames only once they are due.
    switch (S.kind) {
    case SinkKind::Server:
        return S.awaitingSound ? 0 : PulseTargetFrames() + static_cast<int>(AudioFramesIn(2 * HandOverNs));
    case SinkKind::Device: return 2 * S.deviceBlock;
    case SinkKind::Wav:
    case SinkKind::Closed: break;
    }
    return 0;
}

uint64_t AudioSinkRenderedFrames() { return S.renderedFrames.load(std::memory_order_acquire); }

void AudioSinkCloseAt(uint64_t endFrame)
{
    switch (S.kind) {
    case SinkKind::Server: CloseServer(endFrame); break;
    case SinkKind::Device: CloseDevice(endFrame); break;
    case SinkKind::Wav: CloseWav(endFrame); break;
    case SinkKind::Closed: return;
    }
    S.kind = SinkKind::Closed;
}

void AudioSinkClose() { AudioSinkCloseAt(AudioSinkFrameNow()); }
