// The display on the process's controlling terminal, drawn with ncursesw.
#pragma once

#include <memory>

#include "platform/term/display.h"

namespace term {

// Opens /dev/tty (whatever the standard handles are) and takes it over: screen, raw-ish
// input, mouse click reporting, bracketed paste. nullptr when there is no controlling
// terminal or ncurses cannot drive it (TERM unset or unknown, no cursor addressing). Fatal
// signals (SIGTERM, SIGHUP, SIGINT, SIGQUIT) give the terminal back, then take their default
// action. One such display exists at a time; a second open gives nullptr.
std::unique_ptr<Display> openTerminalDisplay();

}  // namespace term
