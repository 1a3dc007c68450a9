// The stop signals of velmo-hatch: SIGTERM, SIGINT and SIGHUP are noted, and the run stops at
// the next point where nothing is half-done (the journal lets a later run go on from there).
#pragma once

namespace hatch {

// Installs the handlers; a signal that velmo-hatch's parent ignores (nohup) stays ignored.
// SIGPIPE and SIGXFSZ are ignored, so that a write to a reader that has gone or past a file
// size limit fails instead of ending the run.
void installHatchSignals();

// The stop signal received, or 0.
int hatchStopSignal();

// Whether a stop signal came: the check the writes of fdio are given, so that a stop cuts
// a blocked write short.
bool hatchStopped();

// A descriptor that becomes readable when a stop signal arrives and stays readable; -1
// before installHatchSignals.
int hatchStopFd();

// "SIGTERM", "SIGINT", "SIGHUP" or "signal N".
const char* hatchSignalName(int signal);

}  // namespace hatch
