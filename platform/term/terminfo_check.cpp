// The terminfo look-up before curses takes the terminal: a failed newterm cannot be undone
// cleanly, a failed setupterm can. It needs the terminal-description library, not curses.
#include "platform/term/terminfo_check.h"

#include <term.h>

namespace {

// What setupterm answers when the description is found (curses.h calls it OK).
constexpr int SETUPTERM_FOUND = 0;

}  // namespace

TerminfoProblem terminfoProblem(const char* termName, int fd) {
  if (termName == nullptr || *termName == '\0') {
    return TERMINFO_NO_NAME;
  }
  int error = 0;
  TERMINAL* previous = cur_term;
  if (setupterm(termName, fd, &error) != SETUPTERM_FOUND) {
    return TERMINFO_UNKNOWN;
  }
  const char* cup = tigetstr("cup");
  const bool usable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  set_curterm(previous);
  return usable ? TERMINFO_OK : TERMINFO_NO_CURSOR;
}

bool terminfoUsable(const char* termName, int fd) {
  return terminfoProblem(termName, fd) == TERMINFO_OK;
}
