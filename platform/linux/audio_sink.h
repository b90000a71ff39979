// Where sound goes, as the environment variable TIRALO_AUDIO says: unset or
// empty, the sound server (libpulse), else the default device (SDL2 on ALSA),
// else silence; "none", silence; "wav:PATH", a WAV file written at the pace of
// real time. The sink takes 16-bit mono samples at AudioSampleRate from a
// render function on its own thread. Shared by the speaker voice and the MIDI
// driver.
#pragma once
#include <cstdint>

constexpr int AudioSampleRate = 44100;
// A sleep on a busy machine wakes up to this late.
constexpr int64_t LateWakeUpNs = 12'000'000;

// Fills count samples that start at frame firstFrame of the stream (frame 0 is
// the first sample the sink asked for). Runs on the sink's thread; when a WAV
// file is closed, on the closing thread once the sink's thread has stopped.
using AudioRenderFn = void (*)(void* context, int16_t* samples, int count, uint64_t firstFrame);

// Pulled: the output asks for frames as it needs them. Pushed: the caller
// says with AudioSinkPushUntil how far the frames are known, and they go to
// the output at once; the output renders beyond them only when it would
// otherwise run dry.
enum class AudioFeed { Pulled, Pushed };

// True when sound goes to a file (TIRALO_AUDIO=wav:...), which holds the
// silence of a play as well as its sound.
[[nodiscard]] bool AudioSinkRecords();
// Starts the connection to the sound server on a thread of its own when
// sound goes to the device, so that the first sound need not wait for it.
void AudioSinkPrepare();
// Starts rendering; false when sound goes nowhere (then render is never called).
// A pulled feed into a WAV file waits for AudioSinkStart: the file starts
// where the sound can first start, not while the caller still gets ready.
[[nodiscard]] bool AudioSinkOpen(AudioRenderFn render, void* context, AudioFeed feed);
// A pulled feed is ready to sound: a WAV file's frame 0 is now.
void AudioSinkStart();
// A pulled feed's first sound is due now (a note starts, a song plays). A
// sound server's stream takes no frames before it, so that the first sound
// plays at once instead of behind a stream's worth of silence. A device and a
// file are not affected: they start at AudioSinkOpen and AudioSinkStart.
void AudioSinkSoundDue();
// Pushed feed: every frame before endFrame is known; they are rendered and
// handed to the output now (a second's worth at most; the output takes the
// rest as it needs it).
void AudioSinkPushUntil(uint64_t endFrame);
// Pushed feed: where the first frame of sound is placed, in frames past
// AudioSinkFrameNow, so that pushes made up to a late wake-up late still
// reach the output before it needs them.
[[nodiscard]] int AudioSinkLeadFrames();
// Pushed feed: how far ahead of its sound the caller may run. A sound server
// plays what was pushed while the caller sleeps, and a file takes it at the
// pace of its sound, so the caller may wake this much late and its next push
// still comes in time; a device that pulls blocks has no use for pushes (0).
[[nodiscard]] int64_t AudioSinkAheadNs();
// The stream frame that is due to sound at this moment of the monotonic clock
// (what has been rendered minus what is still buffered); 0 before the start.
// A pushed feed into a WAV file has no clock of its own: its present is the
// end of what was pushed.
[[nodiscard]] uint64_t AudioSinkFrameNow();
// Stops the thread after the last requested frame and completes a WAV file.
void AudioSinkClose();
// Frames past AudioSinkFrameNow that the output may already have rendered: a
// change meant for a frame must reach the render function at least this early.
[[nodiscard]] int AudioSinkCommittedFrames();
// Frames the render function has filled so far: a change meant for an earlier
// frame can no longer be heard on time.
[[nodiscard]] uint64_t AudioSinkRenderedFrames();
// The errno of a WAV file that could not be opened or written (0: none); the
// file itself says so on standard error when it is closed.
[[nodiscard]] int AudioSinkWavError();
// The function of the program's own that a sink (the driver's copy too) calls,
// found by this name, when a WAV file it closes could not be written in full:
// the program then ends with a failure status. A process without it (a test)
// only gets the message.
using AudioRecordingFailedFn = void (*)();
constexpr const char* AudioRecordingFailedName = "TiraloRecordingFailed";
// Like AudioSinkClose, but first lets every frame before endFrame reach the
// output: a WAV file gets them at once, a device once it has played them
// (bounded: a device that stopped answering is given up).
void AudioSinkCloseAt(uint64_t endFrame);

// The monotonic clock the sink's frames follow, in nanoseconds.
[[nodiscard]] int64_t MonotonicNs();
// Sleeps until the monotonic clock reaches deadlineNs; returns at once when it has.
void SleepUntilNs(int64_t deadlineNs);
// Whole frames in a span of the monotonic clock (0 for a negative span).
[[nodiscard]] uint64_t AudioFramesIn(int64_t ns);
