// Signals: Ctrl-C as Ctrl-Break, SIGTERM/SIGHUP/SIGPIPE ending the run, and a
// crash giving the terminal back. Handlers only note the signal; the console
// and keyboard act on it at their next call.
#pragma once

void SignalsStart();
// Readable when a signal has come since the last drain; for poll().
[[nodiscard]] int SignalWakeFd();
void DrainSignalWake();
// Acts on a noted signal: Ctrl-C empties the keyboard buffer, writes "^C" and a
// line break and ends the run with 255; the others end it with 128 + signal.
void ServicePendingSignal();
