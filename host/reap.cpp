// waitpid through interruptions, and the kill before it.
#include "host/reap.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>

namespace host {

bool reap(pid_t pid, int& status) {
  int got = 0;
  while (::waitpid(pid, &got, 0) < 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  status = got;
  return true;
}

void killAndReap(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  reap(pid, status);
}

}  // namespace host
