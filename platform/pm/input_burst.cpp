// Input taken in bursts: what arrived together (keys typed faster than they are handled, a
// program sending keys) is handled as one, the screen presented once after it, and the alarm
// rung at most once for it, so that the cost of a burst follows what it changed; and the input
// held while the terminal was too small, handed on first once the windows show again.
#include <utility>
#include "platform/pm/dialog_manager.h"

#include "platform/pm/screen.h"

namespace pm::detail {

namespace {

// Input held while the desktop was too small comes first, once the windows show again: it
// was typed before anything the display has now.
bool heldReady() { return !sys().heldInput.empty() && !desktopTooSmall(); }

bool nextInput(term::Event& event) {
  System& s = sys();
  if (heldReady()) {
    event = std::move(s.heldInput.front());
    s.heldInput.erase(s.heldInput.begin());
    return true;
  }
  return s.display->nextEvent(event);
}

}  // namespace

void holdInput(const term::Event& event) {
  System& s = sys();
  if (s.heldInput.size() >= HELD_INPUT_LIMIT) {
    WinAlarm(HWND_DESKTOP, WA_WARNING);  // refused, and the operator hears it
    return;
  }
  s.heldInput.push_back(event);
}

bool takeInputBurst(const ModalRun& run) {
  System& s = sys();
  term::Event event;
  if (!nextInput(event)) {
    return false;
  }
  ++s.inputBurst;
  dispatchEvent(event);
  bool open = true;
  // The burst ends with the modal window: what follows its end is for whoever reads next.
  while (!run.dismissed && findWindow(run.window) != nullptr && !s.hungUp && s.display != nullptr &&
         (heldReady() || s.display->inputPending())) {
    if (!nextInput(event)) {
      open = false;
      break;
    }
    dispatchEvent(event);
  }
  --s.inputBurst;
  return open;
}

}  // namespace pm::detail
