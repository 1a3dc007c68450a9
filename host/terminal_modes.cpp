// Saving the controlling terminal's modes around the program's run, and giving the terminal
// back after a program that could not.
#include "host/terminal_modes.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace host {
namespace {

// The controlling terminal, opened only for a moment (the descriptor numbers stay free for the
// program's pipe ends) and without ever waiting.
int openTerminal() { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK); }

// Writes all of `size` bytes unless the terminal stops taking them; false then.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

void TerminalModes::save(const TerminfoHandBack& handBack) {
  const int fd = openTerminal();
  if (fd < 0) {
    return;
  }
  saved_ = ::tcgetattr(fd, &modes_) == 0;
  handBack_ = handBack;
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
  // A terminal that does not take the bytes at once is not waited for: the modes and the
  // input are still put right.
  [[maybe_unused]] const bool written = writeAll(fd, handBack_.bytes, handBack_.size);
  ::tcsetattr(fd, TCSANOW, &modes_);
  // From the background the input is the shell's, which holds the terminal now.
  if (::tcgetpgrp(fd) == ::getpgrp()) {
    ::tcflush(fd, TCIFLUSH);
  }
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  ::close(fd);
}

}  // namespace host
