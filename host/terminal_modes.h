// The terminal's modes as velmo-host found them, put back when the program may have been
// unable to do so itself (it died of a signal, or had to be killed).
#pragma once

#include <termios.h>

namespace host {

class TerminalModes {
 public:
  TerminalModes() = default;
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;
  ~TerminalModes() = default;

  // Notes the modes of the controlling terminal; without one there is nothing to keep.
  void save();
  // Puts the noted modes back (also from a background process group); a terminal that has
  // gone is left alone.
  void restore() const;

 private:
  bool saved_ = false;
  termios modes_{};
};

}  // namespace host
