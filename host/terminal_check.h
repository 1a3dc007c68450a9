// Before the program starts: is there a terminal, and can the program drive it? Said in words
// the operator can act on, since the program itself can only end abnormally.
#pragma once

#include <string>

#include "platform/term/terminfo_check.h"

namespace host {

struct TerminalCheck {
  bool present = false;  // velmo-host has a controlling terminal
  // Empty when the terminal can be driven, or when there is none (nothing to check).
  // Otherwise what is wrong with TERM and what to try, in lines without the program's prefix.
  std::string problem;
  // The bytes that give this terminal back (empty without a terminal or its description).
  TerminfoHandBack handBack;
};

// Looks at the controlling terminal, the description its TERM names and cursor addressing,
// the way the program's display will look them up.
TerminalCheck checkTerminal(const char* termName);

// What velmo-host says, and ends with, when velmo is to run and there is no terminal.
inline constexpr const char* NO_TERMINAL =
    "velmo needs a terminal: run it with ssh -t, or in a terminal";

}  // namespace host
