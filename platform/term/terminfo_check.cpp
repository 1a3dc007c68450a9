// The terminfo look-up before curses takes the terminal: a failed newterm cannot be undone
// cleanly, a failed setupterm can.
#include "platform/term/terminfo_check.h"

#include <curses.h>
#include <term.h>

bool terminfoUsable(const char* termName, int fd) {
  int error = 0;
  TERMINAL* previous = cur_term;
  if (setupterm(termName, fd, &error) != OK) {
    return false;
  }
  const char* cup = tigetstr("cup");
  const bool usable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  set_curterm(previous);
  return usable;
}
