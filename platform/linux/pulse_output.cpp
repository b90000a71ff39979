#include "platform/linux/pulse_output.h"

#include <dlfcn.h>
#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>

#include "platform/linux/audio_sink.h"

namespace {
constexpr int64_t NsPerMs = 1'000'000;
// A server answers a connection or a new stream in a few milliseconds, also
// on a loaded machine; one that has not answered after this is stalled.
constexpr int64_t AnswerLimitNs = 500 * NsPerMs;
constexpr int64_t PollNs = 1 * NsPerMs;
// The stream starts playing once this much is written: the first note
// sounds at once, and a stream that ran dry starts again at once.
constexpr uint32_t PrebufferFrames = 32;
constexpr uint32_t BytesPerFrame = 2;
// The server asks again each time this part of the target has played.
constexpr uint32_t RequestsPerTarget = 8;
// A stream that ran dry (its thread or the server was kept from running, as on
// a loaded or virtual machine: stalls of 20 to 140 ms were seen) asks for
// twice the fill, up to this much: one stall is a sign of more to come.
constexpr uint32_t LongestTargetFrames = AudioSampleRate * 400 / 1000;

// libpulse is loaded at the first use, not linked: a run that plays nothing,
// or plays into a file, does not load it and the libraries behind it.
struct PulseLibrary {
    decltype(&pa_threaded_mainloop_new) mainloopNew = nullptr;
    decltype(&pa_threaded_mainloop_free) mainloopFree = nullptr;
    decltype(&pa_threaded_mainloop_start) mainloopStart = nullptr;
    decltype(&pa_threaded_mainloop_stop) mainloopStop = nullptr;
    decltype(&pa_threaded_mainloop_lock) lock = nullptr;
    decltype(&pa_threaded_mainloop_unlock) unlock = nullptr;
    decltype(&pa_threaded_mainloop_get_api) mainloopApi = nullptr;
    decltype(&pa_context_new) contextNew = nullptr;
    decltype(&pa_context_connect) contextConnect = nullptr;
    decltype(&pa_context_get_state) contextState = nullptr;
    decltype(&pa_context_disconnect) contextDisconnect = nullptr;
    decltype(&pa_context_unref) contextUnref = nullptr;
    decltype(&pa_stream_new) streamNew = nullptr;
    decltype(&pa_stream_set_write_callback) setWriteCallback = nullptr;
    decltype(&pa_stream_connect_playback) connectPlayback = nullptr;
    decltype(&pa_stream_get_state) streamState = nullptr;
    decltype(&pa_stream_get_buffer_attr) bufferAttr = nullptr;
    decltype(&pa_stream_set_buffer_attr) setBufferAttr = nullptr;
    decltype(&pa_stream_set_underflow_callback) setUnderflowCallback = nullptr;
    decltype(&pa_stream_write) write = nullptr;
    decltype(&pa_stream_writable_size) writableSize = nullptr;
    decltype(&pa_stream_get_time) time = nullptr;
    decltype(&pa_stream_drain) drain = nullptr;
    decltype(&pa_stream_cork) cork = nullptr;
    decltype(&pa_stream_update_timing_info) updateTiming = nullptr;
    decltype(&pa_stream_disconnect) streamDisconnect = nullptr;
    decltype(&pa_stream_unref) streamUnref = nullptr;
    decltype(&pa_operation_unref) operationUnref = nullptr;
};

enum class Connection { None, Ready, NoServer, NoAnswer };

struct PulseState {
    PulseLibrary lib;
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    PulseRequestFn onRequest = nullptr;
    std::atomic<int> targetFrames{0};  // set on the server's thread, read on the program's
    int64_t grownUntilNs = 0;          // the fill last grew for a stall that lasts until then
    std::atomic<bool> drained{false};
    // A pulled stream's clock: libpulse's runs on while the stream waits
    // paused, so until the server has told the time after PulsePlay, the
    // played frames are counted from PulsePlay on the monotonic clock.
    bool paused = false;
    int64_t playNs = 0;
    bool timed = false;
    bool raised = false;  // the server's thread asked for its scheduling

    // The connection, made on the opener thread or on the caller's.
    bool opening = false;
    pthread_t opener{};
    Connection connection = Connection::None;
};
PulseState P;

template <typename Fn>
[[nodiscard]] bool Bind(void* library, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn>(dlsym(library, name));
    return fn != nullptr;
}

[[nodiscard]] bool LoadLibrary()
{
    void* so = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    PulseLibrary& l = P.lib;
    return so != nullptr && Bind(so, "pa_threaded_mainloop_new", l.mainloopNew) &&
           Bind(so, "pa_threaded_mainloop_free", l.mainloopFree) &&
           Bind(so, "pa_threaded_mainloop_start", l.mainloopStart) &&
           Bind(so, "pa_threaded_mainloop_stop", l.mainloopStop) && Bind(so, "pa_threaded_mainloop_lock", l.lock) &&
           Bind(so, "pa_threaded_mainloop_unlock", l.unlock) &&
           Bind(so, "pa_threaded_mainloop_get_api", l.mainloopApi) && Bind(so, "pa_context_new", l.contextNew) &&
           Bind(so, "pa_context_connect", l.contextConnect) && Bind(so, "pa_context_get_state", l.contextState) &&
           Bind(so, "pa_context_disconnect", l.contextDisconnect) && Bind(so, "pa_context_unref", l.contextUnref) &&
           Bind(so, "pa_stream_new", l.streamNew) && Bind(so, "pa_stream_set_write_callback", l.setWriteCallback) &&
           Bind(so, "pa_stream_connect_playback", l.connectPlayback) &&
           Bind(so, "pa_stream_get_state", l.streamState) && Bind(so, "pa_stream_get_buffer_attr", l.bufferAttr) &&
           Bind(so, "pa_stream_set_buffer_attr", l.setBufferAttr) &&
           Bind(so, "pa_stream_set_underflow_callback", l.setUnderflowCallback) &&
           Bind(so, "pa_stream_write", l.write) && Bind(so, "pa_stream_writable_size", l.writableSize) &&
           Bind(so, "pa_stream_get_time", l.time) && Bind(so, "pa_stream_drain", l.drain) &&
           Bind(so, "pa_stream_cork", l.cork) && Bind(so, "pa_stream_update_timing_info", l.updateTiming) &&
           Bind(so, "pa_stream_disconnect", l.streamDisconnect) && Bind(so, "pa_stream_unref", l.streamUnref) &&
           Bind(so, "pa_operation_unref", l.operationUnref);
}

// Polls done() with the loop locked until it is not Waiting, or deadlineNs.
enum class Wait { Waiting, Done, Failed };
template <typename Fn>
[[nodiscard]] Wait WaitFor(Fn done, int64_t deadlineNs)
{
    for (;;) {
        P.lib.lock(P.mainloop);
        const Wait state = done();
        P.lib.unlock(P.mainloop);
        if (state != Wait::Waiting || MonotonicNs() >= deadlineNs) return state;
        SleepUntilNs(MonotonicNs() + PollNs);
    }
}

// The threads made here take no signals: the program's thread handles them.
template <typename Fn>
auto WithSignalsBlocked(Fn start)
{
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    const auto result = start();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return result;
}

// Everything made so far, undone; the loop's thread is stopped first, so
// nothing runs in libpulse afterwards.
void TearDown()
{
    if (P.mainloop == nullptr) return;
    P.lib.lock(P.mainloop);
    if (P.stream != nullptr) {
        P.lib.streamDisconnect(P.stream);
        P.lib.streamUnref(P.stream);
        P.stream = nullptr;
    }
    if (P.context != nullptr) {
        P.lib.contextDisconnect(P.context);
        P.lib.contextUnref(P.context);
        P.context = nullptr;
    }
    P.lib.unlock(P.mainloop);
    P.lib.mainloopStop(P.mainloop);
    P.lib.mainloopFree(P.mainloop);
    P.mainloop = nullptr;
}

[[nodiscard]] Connection Connect()
{
    const int64_t deadline = MonotonicNs() + AnswerLimitNs;
    if (!LoadLibrary()) return Connection::NoServer;
    P.mainloop = P.lib.mainloopNew();
    if (P.mainloop == nullptr) return Connection::NoServer;
    P.raised = false;
    P.context = P.lib.contextNew(P.lib.mainloopApi(P.mainloop), "TIRALO");
    // Never start a server of our own: without one, the device is ALSA's.
    if (P.context == nullptr || P.lib.contextConnect(P.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        WithSignalsBlocked([] { return P.lib.mainloopStart(P.mainloop); }) < 0) {
        TearDown();
        return Connection::NoServer;
    }
    const Wait state = WaitFor(
        [] {
            const pa_context_state_t s = P.lib.contextState(P.context);
            if (s == PA_CONTEXT_READY) return Wait::Done;
            return PA_CONTEXT_IS_GOOD(s) ? Wait::Waiting : Wait::Failed;
        },
        deadline);
    if (state == Wait::Done) return Connection::Ready;
    TearDown();
    return state == Wait::Failed ? Connection::NoServer : Connection::NoAnswer;
}

void* OpenerThread(void*)
{
    P.connection = Connect();
    return nullptr;
}

[[nodiscard]] Connection AwaitConnection()
{
    if (P.opening) {
        // Bounded: the opener gives up at its own deadline.
        pthread_join(P.opener, nullptr);
        P.opening = false;
    } else if (P.connection == Connection::None) {
        P.connection = Connect();
    }
    return P.connection;
}

// The server's thread renders the sound: it asks for the scheduling SDL2's
// audio thread asks for (round-robin, a low real-time priority), which a
// busy machine does not keep waiting; where the system refuses, it runs as
// it is.
void RaisePriority()
{
    if (P.raised) return;
    P.raised = true;
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    pthread_setschedparam(pthread_self(), SCHED_RR, &param);
}

void WriteRequested(pa_stream*, size_t bytes, void*)
{
    RaisePriority();
    if (P.onRequest != nullptr) P.onRequest(static_cast<int>(bytes / BytesPerFrame));
}

// The fill of a stream, in frames: the server asks again each time a part of it has played.
pa_buffer_attr Fill(uint32_t frames)
{
    const uint32_t bytes = frames * BytesPerFrame;
    return {static_cast<uint32_t>(-1), bytes, PrebufferFrames * BytesPerFrame, bytes / RequestsPerTarget,
            static_cast<uint32_t>(-1)};
}

// Reports that come before the larger fill has played once are of the same
// stall: the fill grows once for it.
void RanDry(pa_stream* stream, void*)
{
    const int64_t now = MonotonicNs();
    const uint32_t frames = std::min(2 * static_cast<uint32_t>(P.targetFrames), LongestTargetFrames);
    if (frames <= static_cast<uint32_t>(P.targetFrames) || now < P.grownUntilNs) return;
    const pa_buffer_attr attr = Fill(frames);
    if (pa_operation* change = P.lib.setBufferAttr(stream, &attr, nullptr, nullptr)) {
        P.lib.operationUnref(change);
        P.targetFrames = static_cast<int>(frames);
        P.grownUntilNs = now + static_cast<int64_t>(frames) * 1'000'000'000 / AudioSampleRate;
    }
}

void Drained(pa_stream*, int, void*) { P.drained.store(true, std::memory_order_release); }

void Timed(pa_stream*, int, void*) { P.timed = true; }
}  // namespace

void PulsePrepare()
{
    if (P.opening || P.connection != Connection::None) return;
    P.opening = WithSignalsBlocked([] { return pthread_create(&P.opener, nullptr, OpenerThread, nullptr); }) == 0;
}

PulseOpenResult PulseOpen(PulseRequestFn onRequest, int targetFrames, AudioFeed feed)
{
    switch (AwaitConnection()) {
    case Connection::Ready: break;
    case Connection::NoAnswer: return PulseOpenResult::NoAnswer;
    case Connection::None:
    case Connection::NoServer: return PulseOpenResult::NoServer;
    }
    // The connection serves one stream: whatever happens next, it is used up.
    P.connection = Connection::None;
    const int64_t deadline = MonotonicNs() + AnswerLimitNs;
    const pa_sample_spec format{PA_SAMPLE_S16NE, static_cast<uint32_t>(AudioSampleRate), 1};
    const pa_buffer_attr attr = Fill(static_cast<uint32_t>(targetFrames));
    P.onRequest = onRequest;
    P.drained.store(false);
    P.grownUntilNs = 0;
    P.paused = feed == AudioFeed::Pulled;
    P.timed = !P.paused;
    // A pulled stream starts paused, and its time may step back: libpulse's
    // clock runs on while it is paused and is set right once it plays.
    P.lib.lock(P.mainloop);
    P.stream = P.lib.streamNew(P.context, "TIRALO", &format, nullptr);
    const bool connecting =
        P.stream != nullptr &&
        (P.lib.setWriteCallback(P.stream, WriteRequested, nullptr),
         P.lib.setUnderflowCallback(P.stream, feed == AudioFeed::Pulled ? RanDry : nullptr, nullptr),
         P.lib.connectPlayback(
             P.stream, nullptr, &attr,
             static_cast<pa_stream_flags_t>(
                 PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                 (feed == AudioFeed::Pulled ? PA_STREAM_START_CORKED | PA_STREAM_NOT_MONOTONIC : PA_STREAM_NOFLAGS)),
             nullptr, nullptr) == 0);
    P.lib.unlock(P.mainloop);
    const Wait state = connecting ? WaitFor(
                                        [] {
                                            const pa_stream_state_t s = P.lib.streamState(P.stream);
                                            if (s == PA_STREAM_READY) return Wait::Done;
                                            return PA_STREAM_IS_GOOD(s) ? Wait::Waiting : Wait::Failed;
                                        },
                                        deadline)
                                  : Wait::Failed;
    if (state != Wait::Done) {
        TearDown();
        return state == Wait::Waiting ? PulseOpenResult::NoAnswer : PulseOpenResult::NoServer;
    }
    P.lib.lock(P.mainloop);
    const pa_buffer_attr* granted = P.lib.bufferAttr(P.stream);
    P.targetFrames = granted != nullptr ? static_cast<int>(granted->tlength / BytesPerFrame) : targetFrames;
    P.lib.unlock(P.mainloop);
    return PulseOpenResult::Open;
}

void PulsePlay()
{
    if (!P.paused) return;
    P.paused = false;
    P.playNs = MonotonicNs();
    if (pa_operation* play = P.lib.cork(P.stream, 0, nullptr, nullptr)) P.lib.operationUnref(play);
    if (pa_operation* update = P.lib.updateTiming(P.stream, Timed, nullptr)) P.lib.operationUnref(update);
}

int PulseTargetFrames() { return P.targetFrames; }

void PulseLock() { P.lib.lock(P.mainloop); }

void PulseUnlock() { P.lib.unlock(P.mainloop); }

void PulseWrite(const int16_t* samples, int count)
{
    P.lib.write(P.stream, samples, static_cast<size_t>(count) * BytesPerFrame, nullptr, 0, PA_SEEK_RELATIVE);
}

int PulseWritableFrames()
{
    const size_t bytes = P.lib.writableSize(P.stream);
    return bytes == static_cast<size_t>(-1) ? 0 : static_cast<int>(bytes / BytesPerFrame);
}

uint64_t PulsePlayedFrames()
{
    if (P.paused) return 0;
    if (!P.timed) return AudioFramesIn(MonotonicNs() - P.playNs);
    pa_usec_t played = 0;
    const bool known = P.lib.time(P.stream, &played) == 0;
    return known ? played * static_cast<uint64_t>(AudioSampleRate) / 1'000'000 : 0;
}

void PulseClose(int64_t deadlineNs)
{
    if (P.stream == nullptr) return;
    PulseLock();
    P.onRequest = nullptr;
    if (pa_operation* drain = P.lib.drain(P.stream, Drained, nullptr)) P.lib.operationUnref(drain);
    PulseUnlock();
    while (!P.drained.load(std::memory_order_acquire) && MonotonicNs() < deadlineNs)
        SleepUntilNs(MonotonicNs() + PollNs);
    TearDown();
}
