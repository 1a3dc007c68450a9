// A process id that no process has now, for the temporary files a killed run leaves.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hatch_test {

// A child's id, after the child ended and was reaped.
inline pid_t goneProcess() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

}  // namespace hatch_test
