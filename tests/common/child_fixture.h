// A child process for the tests whose code under test ends its process (a fatal stop, the
// run's exit, a program started with exec): forked, its handle 2 and a report descriptor on
// pipes, waited for with a bound, and what it left behind collected.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace velmo_test {

// A child started by startChild (or any child of this process, by its pid alone).
struct ChildRun {
  pid_t pid = -1;
  int errorFd = -1;   // the read end of the child's handle 2, or -1 when not captured
  int reportFd = -1;  // the read end of the child's report descriptor, or -1
};

// How a child ended and what it left on its pipes.
struct ChildEnd {
  bool exited = false;    // ended through exit
  int code = -1;          // its exit code, or -1
  int signal = 0;         // the signal that ended it, or 0
  bool timedOut = false;  // still running at the bound: it was killed
  std::string standardError;
  std::string report;
};

struct ChildStart {
  bool captureError = true;  // handle 2 on a pipe (false: the test's own)
  int exitCode = 0;          // the exit code when the body returns
};

// Forks; the child runs body(reportFd) and exits with how.exitCode when it returns. The
// report descriptor and the read ends of the pipes are closed on exec.
ChildRun startChild(const std::function<void(int reportFd)>& body, const ChildStart& how = {});

// Waits for the child at most `limit`; one still running then is killed. Then reads what it
// wrote to its handle 2 and its report descriptor, and closes them.
ChildEnd finishChild(ChildRun& run, std::chrono::milliseconds limit);

// Everything still to be read from `fd`, to its end.
std::string readToEnd(int fd);

}  // namespace velmo_test
