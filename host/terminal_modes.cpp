// Saving and restoring the controlling terminal's modes around the program's run.
#include "host/terminal_modes.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace host {
namespace {

// The controlling terminal, opened only for a moment (the descriptor numbers stay free for the
// program's pipe ends) and without ever waiting.
int openTerminal() { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK); }

}  // namespace

void TerminalModes::save() {
  const int fd = openTerminal();
  if (fd < 0) {
    return;
  }
  saved_ = ::tcgetattr(fd, &modes_) == 0;
  ::close(fd);
}

void TerminalModes::restore() const {
  if (!saved_) {
    return;
  }
  const int fd = openTerminal();
  if (fd < 0) {
    return;
  }
  // A host left in the background would be stopped by SIGTTOU on the way out.
  sigset_t block;
  sigset_t old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &block, &old);
  ::tcsetattr(fd, TCSANOW, &modes_);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  ::close(fd);
}

}  // namespace host
