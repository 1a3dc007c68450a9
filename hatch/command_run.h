// Handing a request to a tick processor's own hatch command (--command): one call per request,
// every value one argument, never through a shell, so that no text of a request can change
// what runs.
#pragma once

#include <string>
#include <vector>

#include "hatch/spool_request.h"

namespace hatch {

// The arguments after PROGRAM: --area TAG --file PATH --type TYPE [--replaces NAMES]
// [--desc TEXT] [--long-desc-file FILE] [--noloc]. The texts go as the spool holds them
// (UTF-8); `longDescFile` is the file holding the long description, empty when there is none.
std::vector<std::string> commandArguments(const SpoolRequest& request,
                                          const std::string& longDescFile);

struct CommandResult {
  bool ok = false;      // the command ended with exit code 0
  std::string failure;  // otherwise: the exit code or signal, and its last line of errors
};

// Runs `program` for the request and waits for it. Its standard input is /dev/null, its
// standard output velmo-hatch's; its standard error is read, passed on, and its last line
// kept for the failure. The long description goes in a temporary file (0600) that is
// removed afterwards.
CommandResult runHatchCommand(const std::string& program, const SpoolRequest& request);

}  // namespace hatch
