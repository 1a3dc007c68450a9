// The terminal check: the controlling terminal, the description its TERM names, and cursor
// addressing, looked up the way the program's display will look them up.
#include "host/terminal_check.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace host {
namespace {

constexpr const char* TRY =
    "try TERM=xterm-256color (most terminal emulators and SSH clients),\n"
    "or TERM=vt100 on a plain terminal, in front of the command";

// The terminal library reads a description through buffers on the stack of about 100 KiB
// (measured with xterm-256color), more than a small stack limit (ulimit -s 96) leaves. The
// look-up runs on a stack of its own, allocated for it, whatever that limit is.
constexpr std::size_t LOOK_UP_STACK = 1024 * 1024;

struct LookUp {
  const char* termName;
  int fd;
  TerminfoHandBack* handBack;
  TerminfoProblem problem = TERMINFO_OK;
};

void* lookUp(void* argument) {
  auto* l = static_cast<LookUp*>(argument);
  l->problem = terminfoProblem(l->termName, l->fd, l->handBack);
  return nullptr;
}

// The look-up on its own stack; where no thread can be made, on this one.
TerminfoProblem lookUpOnOwnStack(const char* termName, int fd, TerminfoHandBack& handBack) {
  LookUp l{termName, fd, &handBack};
  pthread_attr_t attributes;
  bool done = false;
  if (::pthread_attr_init(&attributes) == 0) {
    pthread_t thread;
    if (::pthread_attr_setstacksize(&attributes, LOOK_UP_STACK) == 0 &&
        ::pthread_create(&thread, &attributes, lookUp, &l) == 0) {
      done = ::pthread_join(thread, nullptr) == 0;
    }
    ::pthread_attr_destroy(&attributes);
  }
  if (!done) {
    lookUp(&l);
  }
  return l.problem;
}

}  // namespace

TerminalCheck checkTerminal(const char* termName) {
  TerminalCheck check;
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return check;
  }
  check.present = true;
  const TerminfoProblem problem = lookUpOnOwnStack(termName, fd, check.handBack);
  ::close(fd);
  const std::string name = termName != nullptr ? termName : "";
  switch (problem) {
    case TERMINFO_OK:
      break;
    case TERMINFO_NO_NAME:
      check.problem =
          std::string("TERM is not set, so velmo cannot tell which terminal this is;\n") + TRY;
      break;
    case TERMINFO_UNKNOWN:
      check.problem = "no description of the terminal TERM=" + name +
                      " is installed here, so velmo cannot drive it;\n" + TRY;
      break;
    case TERMINFO_NO_CURSOR:
      check.problem = "the terminal TERM=" + name +
                      " cannot move the cursor, and velmo needs that to show its dialog;\n" + TRY;
      break;
  }
  return check;
}

}  // namespace host
