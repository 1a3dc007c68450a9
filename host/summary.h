// What the operator reads when the run is over: each request handed over to the processor
// (and any it refused), or why nothing was hatched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/wire.h"
#include "platform/term/codepage.h"

namespace host {

// One CMD_HATCH as it was answered: whether the request was handed over (stored and answered
// with 1) and, when not, why.
struct HandOver {
  std::uint32_t number = 0;  // 1 for the first CMD_HATCH of the run
  HatchRequest request;      // as the program sent it
  bool acknowledged = false;
  std::string reason;        // for a refused request
  bool storeFailed = false;  // refused because its line could not be stored
};

enum class RunOutcome {
  Normal,       // the program completed the conversation and ended with code 0
  Interrupted,  // a signal ended it, or the conversation was cut off
  Abnormal,     // it exited with another code (a fatal stop, say) or without CMD_END
};

// One line per request, "SOFTWARE ← VELMO10.ZIP (copy, replaces VELMO09.ZIP)", and a line
// that says how the run ended when nothing was hatched or it was interrupted. The file is
// shown by its name; control bytes never reach the terminal. The area is text in `page`.
// `unicode` chooses "←" or "<-".
std::vector<std::string> summaryLines(const std::vector<HandOver>& handed, RunOutcome outcome,
                                      const term::Codepage& page, bool unicode);

// Whether any request was taken by the processor.
bool anyAccepted(const std::vector<HandOver>& handed);

}  // namespace host
