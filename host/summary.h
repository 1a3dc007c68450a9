// What the operator reads when the run is over: each request handed over to the processor
// (and any it refused), or why nothing was hatched.
#pragma once

#include <string>
#include <vector>

#include "host/wire.h"

namespace host {

// A request as the program handed it over, and whether the processor took it (answered 1).
struct HandedRequest {
  HatchRequest request;
  bool accepted = false;
};

enum class RunOutcome {
  Normal,       // the program completed the conversation and ended with code 0
  Interrupted,  // a signal ended it, or the conversation was cut off
  Abnormal,     // it exited with another code (a fatal stop, say) or without CMD_END
};

// One line per request, "SOFTWARE ← VELMO10.ZIP (copy, replaces VELMO09.ZIP)", and a line
// that says how the run ended when nothing was hatched or it was interrupted. The file is
// shown by its name; control bytes never reach the terminal. `unicode` chooses "←" or "<-".
std::vector<std::string> summaryLines(const std::vector<HandedRequest>& handed, RunOutcome outcome,
                                      bool unicode);

// Whether any request was taken by the processor.
bool anyAccepted(const std::vector<HandedRequest>& handed);

}  // namespace host
