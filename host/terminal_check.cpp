// The terminal check: the controlling terminal, the description its TERM names, and cursor
// addressing, looked up the way the program's display will look them up.
#include "host/terminal_check.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/term/terminfo_check.h"

namespace host {
namespace {

constexpr const char* TRY =
    "try TERM=xterm-256color (most terminal emulators and SSH clients), or TERM=vt100 on a\n"
    "plain terminal, in front of the command";

}  // namespace

std::string terminalProblem(const char* termName) {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return {};
  }
  const TerminfoProblem problem = terminfoProblem(termName, fd);
  ::close(fd);
  const std::string name = termName != nullptr ? termName : "";
  switch (problem) {
    case TERMINFO_OK:
      return {};
    case TERMINFO_NO_NAME:
      return std::string("TERM is not set, so velmo cannot tell which terminal this is;\n") + TRY;
    case TERMINFO_UNKNOWN:
      return "no description of the terminal TERM=" + name +
             " is installed here, so velmo cannot drive it;\n" + TRY;
    case TERMINFO_NO_CURSOR:
      return "the terminal TERM=" + name +
             " cannot move the cursor, and velmo needs that to show its dialog;\n" + TRY;
  }
  return {};
}

}  // namespace host
