// What happened in a run of velmo-host once the program was started, and what the run comes
// to from it: the summary's outcome and the exit code.
#pragma once

#include <string>

#include "host/child_process.h"
#include "host/peer.h"
#include "host/summary.h"

namespace host {

struct RunRecord {
  PeerResult peer;      // the conversation
  ChildEnd child;       // how the program ended
  bool killed = false;  // it did not end when told to and was killed
  int stop = 0;         // the stop signal that ended velmo-host; 0: none came
  // A confirmed request could not be stored, or its buffered line could not be printed.
  bool storeFailed = false;
};

// The conversation completed and the program ended with code 0, velmo-host unstopped.
bool endedNormally(const RunRecord& run);

// How the summary tells the run's end.
RunOutcome summaryOutcome(const RunRecord& run);

// "exited with code N", "died of signal N", with " (killed: ...)" when it had to be.
std::string programEnding(const RunRecord& run);

// The exit code of velmo-host (see the --help text): a stop first, then a broken protocol
// (or a request not stored within it), a request not stored, a normal run that hatched
// nothing, and otherwise the program's own code.
int exitCode(const RunRecord& run);

}  // namespace host
