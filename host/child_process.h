// Starting the program on the two pipes and collecting its end.
#pragma once

#include <sys/types.h>

#include <chrono>

#include <string>
#include <vector>

#include "fdio/unique_fd.h"

namespace host {

using fdio::UniqueFd;

// The host's ends of the two pipes.
struct HostPipes {
  UniqueFd toChild;    // the host writes replies here
  UniqueFd fromChild;  // the host reads messages here
};

struct SpawnRequest {
  std::string program;
  // argv[1..]; "{read}" and "{write}" are replaced by the child's descriptor numbers.
  std::vector<std::string> args;
  std::string workdir;
  std::vector<std::string> startedArgs;  // set by spawnChild: argv[1..] as the child got it
};

// Starts the program with its own ends of the two pipes inherited (and only those besides
// 0, 1 and 2), in `workdir`, with the host's terminal and standard handles, and names it as
// the target of the stop signals. On success returns
// the pid and fills `pipes`; on failure returns -1 and sets `error` (an exec failure is
// reported through a close-on-exec pipe, so it is known before anything is read).
pid_t spawnChild(SpawnRequest& request, HostPipes& pipes, std::string& error);

// How the child ended. An exit code above 128 (255 is the fatal stop) is told apart from a
// death by signal, although both give the same host exit code.
struct ChildEnd {
  int code = 0;                  // the exit code, or 128 + the signal that ended it
  int signal = 0;                // that signal; 0 when the child exited
  std::string describe() const;  // "exited with code N" or "died of signal N"
};

// Waits for the child and returns how it ended. When a stop signal arrives (or has arrived)
// the child, which was sent its signal by then (host/stop_signals.h), gets `grace` to end
// before it is killed; `killed` tells whether that was needed.
ChildEnd waitForChild(pid_t pid, std::chrono::milliseconds grace, bool& killed);

}  // namespace host
