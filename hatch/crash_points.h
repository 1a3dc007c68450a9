// The test-only crash points of velmo-hatch: with VELMO_HATCH_KILL_AT=N in the environment
// when the run starts, the process ends by SIGKILL right at the Nth point at which something
// reached the disk (each durable step counts twice: once when done, once when recorded), so
// that the tests can stop a hatch at every step in turn and check what a later run makes of it.
#pragma once

namespace hatch {

// Reads VELMO_HATCH_KILL_AT; without it (or with 0) no point ever ends the process.
void loadCrashPoint();

// Counts one point; ends the process when it is the chosen one.
void crashPoint();

}  // namespace hatch
