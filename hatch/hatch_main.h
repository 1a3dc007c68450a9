// The run of velmo-hatch from the command line to the exit code.
#pragma once

namespace hatch {

// Takes the spool, works through every work file that is left (oldest first), tells the
// operator one line per request and a count at the end, and returns the exit code.
int runHatch(int argc, char** argv);

}  // namespace hatch
