// The PC speaker as a square wave on the sound output, and the program's clock.
//
// The program times its notes with DelayMs. Those waits advance a timeline by
// exactly their length; every SpeakerOn/SpeakerOff is stamped with the
// timeline and applied by the render function at the matching stream frame,
// a fixed lead behind, so tone lengths do not depend on how late the host
// wakes the program. When a wait starts, the sound up to its end is known and
// is pushed to the output at once; on a sound device the program may then run
// a little ahead of its sound, so that a late wake-up does not reach it.
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>

#include "platform/linux/audio_setting.h"
#include "platform/linux/audio_sink.h"
#include "platform/linux/keyboard_host.h"
#include "platform/linux/program_end_host.h"
#include "platform/linux/signals_host.h"
#include "platform/linux/speaker_host.h"
#include "platform/platform.h"
#include "platform/wav_writer.h"

namespace {
// The PC's timer runs at 1193180 Hz; the speaker channel divides it by a
// 16-bit divisor, so 18 Hz and below cannot be set.
constexpr uint32_t TimerHz = 1193180;
constexpr uint16_t HighestSilentHz = 18;
constexpr int16_t Amplitude = 8192;  // a quarter of full scale: a square wave is harsh
constexpr int64_t NsPerMs = 1'000'000;
// Only a program further behind the wall clock than a late wake-up has fallen
// behind, and its timeline jumps to the wall clock.
constexpr int64_t CatchUpNs = LateWakeUpNs;
// Time to hand an event over once stamped.
constexpr int64_t HandOverNs = 1 * NsPerMs;
// How far ahead of its sound the program may run grows no further than this
// when the program keeps coming late.
constexpr int64_t LongestAheadNs = 400 * NsPerMs;
constexpr uint32_t QueueSize = 1024;  // events in flight; a power of two
// A full queue (thousands of 0 ms notes) makes the program wait this long at
// most for the render function; after one such wait in vain (a device that
// stopped pulling) events that find it full are dropped at once.
constexpr int64_t QueueWaitNs = 50 * NsPerMs;

struct SpeakerEvent {
    uint64_t frame;  // stream frame from which it applies
    uint32_t step;   // phase step per frame (2^32 is one cycle); 0 is silence
};

enum class Output : uint8_t { Unopened, Open, Silent };

struct SpeakerState {
    // Program thread.
    Output output = Output::Unopened;
    bool timelineStarted = false;
    int64_t timelineNs = 0;    // monotonic moment the program's waits have reached
    int64_t anchorNs = 0;      // a timeline moment ...
    uint64_t anchorFrame = 0;  // ... and the stream frame at which it sounds
    int64_t aheadNs = 0;       // how far the program's waits may end before their sound
    uint64_t lastFrame = 0;    // frame of the latest event handed over
    bool anchored = false;     // the timeline has a frame on the open output
    bool sounding = false;
    bool renderStalled = false;

    // Single producer (program thread), single consumer (render function).
    std::array<SpeakerEvent, QueueSize> queue{};
    std::atomic<uint32_t> head{0};  // next event to take; written by the consumer
    std::atomic<uint32_t> tail{0};  // next free slot; written by the producer

    // Render function.
    uint32_t step = 0;
    uint32_t phase = 0;
};
SpeakerState S;

// ---- Render side -------------------------------------------------------------

void Apply(const SpeakerEvent& event)
{
    // A tone that starts from silence starts at the beginning of its cycle;
    // a change of pitch while sounding keeps the phase.
    if (S.step == 0) S.phase = 0;
    S.step = event.step;
}

void Fill(int16_t* samples, int count)
{
    if (S.step == 0) {
        std::fill(samples, samples + count, int16_t{0});
        return;
    }
    for (int i = 0; i < count; ++i) {
        samples[i] = S.phase < 0x8000'0000u ? Amplitude : static_cast<int16_t>(-Amplitude);
        S.phase += S.step;
    }
}

void RenderSpeaker(void*, int16_t* samples, int count, uint64_t firstFrame)
{
    int done = 0;
    while (done < count) {
        int end = count;
        uint32_t head = S.head.load(std::memory_order_relaxed);
        while (head != S.tail.load(std::memory_order_acquire)) {
            const SpeakerEvent& event = S.queue[head % QueueSize];
            if (event.frame > firstFrame + static_cast<uint64_t>(done)) {
                end = static_cast<int>(std::min<uint64_t>(count, event.frame - firstFrame));
                break;
            }
            Apply(event);  // a late one applies at once
            S.head.store(++head, std::memory_order_release);
        }
        Fill(samples + done, end - done);
        done = end;
    }
}

// ---- Program side ------------------------------------------------------------

// The PC sounds TimerHz / (TimerHz div hz), not hz itself: 392 gives 392.107 Hz.
// Pitches the stream cannot carry (at or above half its rate) are silence.
uint32_t StepFor(uint16_t hz)
{
    const uint64_t divisor = TimerHz / hz;
    if (TimerHz / divisor * 2 >= static_cast<uint64_t>(AudioSampleRate)) return 0;
    const uint64_t denominator = divisor * AudioSampleRate;
    return static_cast<uint32_t>(((uint64_t{TimerHz} << 32) + denominator / 2) / denominator);
}

// Pins the timeline's present moment the sink's lead ahead of the frame due
// now: far enough for a stamp made late to reach the output before its frame.
void Anchor()
{
    S.anchorNs = S.timelineNs;
    S.anchorFrame = AudioSinkFrameNow() + static_cast<uint64_t>(AudioSinkLeadFrames());
    S.aheadNs = AudioSinkAheadNs();
}

uint64_t FrameAt(int64_t timelineNs) { return S.anchorFrame + AudioFramesIn(timelineNs - S.anchorNs); }

// The timeline, caught up with the wall clock when the program fell behind.
// The frames keep following the timeline, so the wait that fell behind
// sounds as long as it really lasted.
void CatchUp()
{
    const int64_t now = MonotonicNs();
    if (!S.timelineStarted || now - S.timelineNs > CatchUpNs) S.timelineNs = now;
    S.timelineStarted = true;
}

// The stream frame of the timeline's present moment. An event whose frame has
// been rendered already (the program woke later than the lead allows, or the
// device's clock ran ahead of the monotonic one) moves the anchor on, so that
// it still sounds in full; on a device the program then runs twice as far
// ahead: a machine that was this busy once will be again.
uint64_t FrameNowOnTimeline()
{
    const uint64_t frame = FrameAt(S.timelineNs);
    const uint64_t rendered = AudioSinkRenderedFrames();
    if (frame >= rendered) return std::max(frame, S.lastFrame);
    if (S.aheadNs > 0) S.aheadNs = std::min(2 * S.aheadNs, LongestAheadNs);
    const uint64_t soonest = rendered + AudioFramesIn(HandOverNs);
    S.anchorFrame += soonest - frame;
    return std::max(soonest, S.lastFrame);
}

void Send(uint32_t step)
{
    const SpeakerEvent event{FrameNowOnTimeline(), step};
    const int64_t giveUp = MonotonicNs() + QueueWaitNs;
    const uint32_t tail = S.tail.load(std::memory_order_relaxed);
    while (tail - S.head.load(std::memory_order_acquire) >= QueueSize) {
        if (S.renderStalled || MonotonicNs() >= giveUp) {
            S.renderStalled = true;
            return;
        }
        SleepUntilNs(MonotonicNs() + NsPerMs);
    }
    S.queue[tail % QueueSize] = event;
    S.tail.store(tail + 1, std::memory_order_release);
    S.lastFrame = event.frame;
}

// A recording is opened where the speaker's play starts (the system silences
// the speaker first), a device at the first tone: a run that sounds nothing
// never opens a device, and a run whose notes go to the synthesizer (which
// only waits) leaves the output, and a WAV file, to it.
[[nodiscard]] bool OutputReady()
{
    if (S.output == Output::Unopened) {
        if (!AudioSinkOpen(RenderSpeaker, nullptr, AudioFeed::Pushed)) {
            S.output = Output::Silent;
            // A WAV file checked at start-up that cannot be opened now.
            if (AudioSinkWavError() != 0)
                NoteRunFailure(WavFailureText(ReadAudioSetting().path, AudioSinkWavError()), OutputFailedExitCode);
            return false;
        }
        S.output = Output::Open;
    }
    return S.output == Output::Open;
}

// The open output, with the timeline pinned to it at the play's first tone or
// wait: what the program does before (the title, the screen) is not part of
// the play's sound.
[[nodiscard]] bool OutputAnchored()
{
    if (!OutputReady()) return false;
    if (!S.anchored) {
        S.timelineNs = std::max(S.timelineNs, MonotonicNs());
        Anchor();
        S.anchored = true;
    }
    return true;
}
}  // namespace

void SpeakerPrepare() { AudioSinkPrepare(); }

void SpeakerOn(uint16_t hz)
{
    CatchUp();
    const uint32_t step = hz <= HighestSilentHz ? 0 : StepFor(hz);
    if (!OutputAnchored()) return;
    if (step == 0) {
        SpeakerOff();
        return;
    }
    Send(step);
    S.sounding = true;
}

void SpeakerOff()
{
    CatchUp();
    if (S.output == Output::Unopened && AudioSinkRecords()) static_cast<void>(OutputReady());
    if (S.output != Output::Open || !S.sounding) return;
    Send(0);
    S.sounding = false;
}

void DelayMs(uint16_t ms)
{
    if (ms == 0) return;
    CatchUp();
    const bool open = S.output == Output::Open && OutputAnchored();
    S.timelineNs += ms * NsPerMs;
    if (open) AudioSinkPushUntil(std::max(FrameAt(S.timelineNs), S.lastFrame));
    // A signal wakes the sleep: one that ends the run ends it here, not at the
    // end of a long note, with the timeline where the run is, so that the
    // last tone (and a WAV) stops there too.
    while (!SleepTakingInput(S.timelineNs - S.aheadNs)) {
        const int64_t deadline = S.timelineNs;
        S.timelineNs = std::min(deadline, MonotonicNs() + S.aheadNs);
        ServiceEndingSignal();
        S.timelineNs = deadline;
    }
}

void SpeakerShutdown()
{
    if (S.output == Output::Open) {
        SpeakerOff();
        // The play ends where its last wait ended, or where its sound has
        // got to when the run ends in the middle of one.
        const int64_t end = std::min(S.timelineNs, MonotonicNs() + S.aheadNs);
        // A program that ran ahead waits for its sound: the run lasts as long
        // as the play, into a file too. A device's close waits for the end to
        // play, and gets the rest of the stream (silence) in before it.
        if (AudioSinkRecords()) SleepUntilNs(end);
        AudioSinkCloseAt(S.anchored ? std::max(FrameAt(end), S.lastFrame) : AudioSinkFrameNow());
    }
    S.output = Output::Silent;
}

DosTime TimeOfDay()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    localtime_r(&now.tv_sec, &local);
    return {static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
            static_cast<uint8_t>(std::min(local.tm_sec, 59)), static_cast<uint8_t>(now.tv_nsec / 10'000'000)};
}
