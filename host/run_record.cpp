// The outcome and the exit code of a run, decided from its record alone.
#include "host/run_record.h"

#include "host/options.h"

namespace host {

bool endedNormally(const RunRecord& run) {
  return run.stop == 0 && run.peer.end == PeerEnd::Completed && run.child.signal == 0 &&
         run.child.code == 0;
}

RunOutcome summaryOutcome(const RunRecord& run) {
  if (endedNormally(run)) {
    return RunOutcome::Normal;
  }
  return run.stop != 0 || run.child.signal != 0 || run.peer.end == PeerEnd::HungUp
             ? RunOutcome::Interrupted
             : RunOutcome::Abnormal;
}

std::string programEnding(const RunRecord& run) {
  return run.child.describe() + (run.killed ? " (killed: it did not end when told to)" : "");
}

int exitCode(const RunRecord& run) {
  if (run.stop != 0) {
    return EXIT_HOST_STOPPED;
  }
  if (run.peer.end == PeerEnd::ProtocolError) {
    return run.storeFailed ? EXIT_NOT_STORED : EXIT_PROTOCOL_ERROR;
  }
  if (run.storeFailed) {
    return EXIT_NOT_STORED;
  }
  return endedNormally(run) && !anyAccepted(run.peer.handovers) ? EXIT_NOTHING_HATCHED
                                                                : run.child.code;
}

}  // namespace host
