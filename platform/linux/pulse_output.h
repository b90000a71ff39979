// A playback stream on the sound server (PulseAudio, or PipeWire's server of
// the same protocol) through libpulse, which is loaded on demand: 16-bit mono
// at AudioSampleRate. Every wait on the server is bounded: a server that does
// not answer in time counts as none. Used by the audio sink only.
#pragma once
#include <cstdint>

#include "platform/linux/audio_sink.h"

// Called on the server's thread, with the stream locked, when the server
// wants frames: the function writes them with PulseWrite (any number; fewer
// than asked for is allowed while the stream still holds enough).
using PulseRequestFn = void (*)(int frames);

// Starts connecting to the server on a thread of its own, so that the
// connection is made while the program gets ready. Does nothing when a
// connection has been started already.
void PulsePrepare();
enum class PulseOpenResult { Open, NoServer, NoAnswer };
// Opens a stream on the server (connecting first when PulsePrepare was not
// called). NoServer: none is running, or libpulse is missing; NoAnswer: a
// server is there but did not answer in time.
// targetFrames: how full the server keeps the stream by asking for frames.
// A pushed stream starts playing as soon as its first frames are written. A
// pulled one, filled only as the server asks, waits paused for PulsePlay (what
// it asks for before its first sound would be silence ahead of that sound),
// and when it runs dry it asks for twice the fill from then on (a stream
// written ahead by its caller would only make the server's own blocks larger).
[[nodiscard]] PulseOpenResult PulseOpen(PulseRequestFn onRequest, int targetFrames, AudioFeed feed);
// A pulled stream starts playing what it holds; with the stream locked.
void PulsePlay();
// The fill the server granted for the open stream, in frames.
[[nodiscard]] int PulseTargetFrames();
// Exclusive access to the stream, against the server's thread.
void PulseLock();
void PulseUnlock();
// Appends frames to the stream; with the stream locked.
void PulseWrite(const int16_t* samples, int count);
// Frames the server would take now (it asked for them and has not had them);
// with the stream locked.
[[nodiscard]] int PulseWritableFrames();
// Frames the server has played so far: 0 while a pulled stream waits paused
// and, once it plays, counted from PulsePlay until the server has told the
// time; 0 before a pushed stream's first timing report. With the stream locked.
[[nodiscard]] uint64_t PulsePlayedFrames();
// Lets what has been written play out, giving up at deadlineNs on the
// monotonic clock, then closes the stream and the connection.
void PulseClose(int64_t deadlineNs);
