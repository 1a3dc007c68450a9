// The display on the process's controlling terminal, drawn with ncursesw.
#pragma once

#include <memory>

#include "platform/term/display.h"

namespace term {

// Opens /dev/tty (whatever the standard handles are) and takes it over: screen, raw-ish
// input, mouse click reporting, bracketed paste. nullptr when there is no controlling
// terminal or ncurses cannot drive it (TERM unset or unknown, no cursor addressing). Fatal
// signals (SIGTERM, SIGQUIT, and SIGINT and SIGHUP where they are not close requests, see
// Display::setWindowsUp) give the terminal back, then take their default action. SIGTSTP
// hands it back before the process stops; every SIGCONT takes it again and brings a Resize
// event, so that everything is drawn anew. One such display exists at a time; a second open
// gives nullptr.
std::unique_ptr<Display> openTerminalDisplay();

}  // namespace term
