// The terminfo look-up that velmo-host makes before it starts the program, so that it can say
// what stands in the way: a failed setupterm leaves nothing behind. It needs the
// terminal-description library, not curses.
#include "platform/term/terminfo_check.h"

#include <term.h>

#include "platform/term/hand_back.h"

namespace {

// What setupterm answers when the description is found (curses.h calls it OK).
constexpr int SETUPTERM_FOUND = 0;

}  // namespace

TerminfoProblem terminfoProblem(const char* termName, int fd, TerminfoHandBack* handBack) {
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
  if (handBack != nullptr) {
    const std::size_t capacity = sizeof handBack->bytes;
    handBack->size = 0;
    if (keepsTitleStack(termName)) {
      handBack->size = handBackAppend(handBack->bytes, capacity, 0, HAND_BACK_TITLE_POP);
    }
    handBack->size = handBackSequence(handBack->bytes, capacity, handBack->size);
  }
  del_curterm(cur_term);
  set_curterm(previous);
  return usable ? TERMINFO_OK : TERMINFO_NO_CURSOR;
}
