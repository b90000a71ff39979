// Signals: Ctrl-C as Ctrl-Break, every other signal that would end the
// process ending the run (SIGTERM, SIGHUP, SIGPIPE, SIGUSR1, ...), a crash
// giving the terminal back, and Ctrl-Z giving it back until the run
// continues. Handlers only note the signal; the console, keyboard and
// speaker act on it at their next call.
#pragma once

void SignalsStart();
// Readable when a signal has come since the last drain; for poll().
[[nodiscard]] int SignalWakeFd();
void DrainSignalWake();
// Acts on a noted signal other than Ctrl-C: ends the run with 128 + signal.
// A continue after a stop has the console take the terminal again.
void ServiceEndingSignal();
// As ServiceEndingSignal, and Ctrl-C empties the keyboard buffer, writes "^C"
// and a line break and ends the run with 255.
void ServicePendingSignal();
