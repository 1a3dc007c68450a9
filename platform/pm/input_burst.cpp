// Input taken in bursts: what arrived together (keys typed faster than they are handled, a
// program sending keys) is handled as one, the screen presented once after it, and the alarm
// rung at most once for it, so that the cost of a burst follows what it changed.
#include "platform/pm/dialog_manager.h"

namespace pm::detail {

bool takeInputBurst(const ModalRun& run) {
  System& s = sys();
  term::Event event;
  if (!s.display->nextEvent(event)) {
    return false;
  }
  ++s.inputBurst;
  dispatchEvent(event);
  bool open = true;
  // The burst ends with the modal window: what follows its end is for whoever reads next.
  while (!run.dismissed && findWindow(run.window) != nullptr && !s.hungUp && s.display != nullptr &&
         s.display->inputPending()) {
    if (!s.display->nextEvent(event)) {
      open = false;
      break;
    }
    dispatchEvent(event);
  }
  --s.inputBurst;
  return open;
}

}  // namespace pm::detail
