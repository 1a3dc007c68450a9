// The terminal as velmo-host found it, given back when the program may have been unable to
// do so itself (it died of a signal, or had to be killed).
#pragma once

#include <termios.h>

#include "platform/term/terminfo_check.h"

namespace host {

class TerminalModes {
 public:
  TerminalModes() = default;
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;
  ~TerminalModes() = default;

  // Notes the modes of the controlling terminal, and the bytes that give it back (the
  // sequences the program's display writes at its end); without a terminal there is nothing
  // to keep.
  void save(const TerminfoHandBack& handBack);
  // Gives the terminal back as the program's display does at its end: writes the hand-back
  // bytes (title, mouse and paste reporting off, attributes off, the cursor shown, the main
  // screen), puts the noted modes back (also from a background process group) and, while
  // velmo-host holds the terminal, drops what was typed and not read, so that no key meant
  // for the dialog reaches the shell. A terminal that has gone, or does not take the bytes at
  // once, is left alone.
  void restore() const;

 private:
  bool saved_ = false;
  termios modes_{};
  TerminfoHandBack handBack_;
};

}  // namespace host
