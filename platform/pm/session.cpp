// The window system's session: initialisation with the display, the message queue, window
// classes, the program's resource module, the delivery's interrupt, the journal and the
// answer hooks of tests.
#include <utility>

#include "platform/dos/dos.h"
#include "platform/pm/pm_host.h"
#include "platform/pm/screen.h"
#include "platform/pm/window.h"

namespace pm::detail {
namespace {

// The handles WinInitialize and WinCreateMsgQueue give out: a process has one session with
// one queue, so each is a single value ("AB" and "MQ" in a dump), never 0, which means failure.
constexpr HAB SESSION_HAB = 0x4241;
constexpr HMQ SESSION_HMQ = 0x4D51;

// The terminal is given back through the base services at every way out of the process.
void releaseDisplay() {
  System& s = sys();
  if (s.display != nullptr) {
    s.display->release();
  }
}

// A read from the parent that takes long is shown on the key line while it lasts.
void noticeWaiting(bool waiting) {
  if (sys().display != nullptr) {
    setWaitingForPeer(waiting);
  }
}

// An interrupt noted during the delivery is told on the key line, once.
void noticeDeliveryInterrupt() {
  System& s = sys();
  if (s.delivering && !s.deliveryInterrupted && s.display != nullptr &&
      s.display->interruptNoted()) {
    s.deliveryInterrupted = true;
    if (!s.hungUp) {
      presentKeyLine();
    }
  }
}

// While the parent is waited on, the terminal's input is taken into the display's queue.
bool takeWhileWaiting() {
  System& s = sys();
  if (s.display == nullptr) {
    return false;
  }
  const bool more = s.display->takeWaitingInput();
  noticeDeliveryInterrupt();
  return more;
}

}  // namespace
}  // namespace pm::detail

using pm::detail::sys;

HAB WinInitialize(ULONG) {
  pm::detail::System& s = sys();
  if (s.hab != 0) {
    return s.hab;
  }
  s.display = s.chosenDisplay;
  if (s.display == nullptr && s.terminalOpener != nullptr) {
    s.ownedDisplay = s.terminalOpener();
    s.display = s.ownedDisplay.get();
  }
  if (s.display == nullptr) {
    return 0;
  }
  s.hungUp = false;
  s.closeRequested = false;
  s.hab = pm::detail::SESSION_HAB;
  pm::detail::registerBuiltinClasses();
  dosSetTerminalRelease(&pm::detail::releaseDisplay);
  dosSetWaitNotice(&pm::detail::noticeWaiting);
  dosSetWaitInput(s.display->waitInputDescriptor(), &pm::detail::takeWhileWaiting);
  s.grid.resize(s.display->columns(), s.display->rows());
  s.grid.damageAll();
  s.damage.whole = true;
  return s.hab;
}

BOOL WinTerminate(HAB hab) {
  pm::detail::System& s = sys();
  if (hab == 0 || hab != s.hab) {
    return FALSE;
  }
  // Windows left over are destroyed, top-level windows last created first.
  while (!s.topLevel.empty()) {
    WinDestroyWindow(s.topLevel.back());
  }
  while (!s.switchEntries.empty()) {
    WinRemoveSwitchEntry(s.switchEntries.back().handle);
  }
  if (s.display != nullptr) {
    s.display->release();
  }
  dosSetTerminalRelease(nullptr);
  dosSetWaitNotice(nullptr);
  dosSetWaitInput(-1, nullptr);
  s.waitingForPeer = false;
  s.delivering = false;
  s.deliveryInterrupted = false;
  s.heldInput.clear();
  s.display = nullptr;
  s.ownedDisplay.reset();
  s.hab = 0;
  s.hmq = 0;
  s.focus = 0;
  s.popup = 0;
  s.hungUp = false;
  s.closeRequested = false;
  // What the terminal was last shown: the next start paints and presents everything anew.
  s.grid = term::Grid{};
  s.composed = term::Grid{};
  s.damage = pm::detail::Damage{};
  s.keyLineRooms.clear();
  s.caretShownRow = -2;
  s.caretShownColumn = -2;
  return TRUE;
}

HMQ WinCreateMsgQueue(HAB hab, LONG) {
  pm::detail::System& s = sys();
  if (hab == 0 || hab != s.hab || s.hmq != 0) {
    return 0;
  }
  s.hmq = pm::detail::SESSION_HMQ;
  return s.hmq;
}

BOOL WinDestroyMsgQueue(HMQ hmq) {
  pm::detail::System& s = sys();
  if (hmq == 0 || hmq != s.hmq) {
    return FALSE;
  }
  s.hmq = 0;
  return TRUE;
}

BOOL WinRegisterClass(HAB hab, PCSZ className, PFNWP proc, ULONG style, ULONG cbWindowData) {
  pm::detail::System& s = sys();
  // One pointer of window data is all a window holds (QWL_USER).
  if (hab == 0 || hab != s.hab || className == nullptr || className[0] == '\0' || proc == nullptr ||
      cbWindowData > sizeof(void*)) {
    return FALSE;
  }
  s.classes[className] = pm::detail::WindowClass{proc, style, cbWindowData};
  return TRUE;
}

namespace pm {

void addModuleDialog(const DLGTEMPLATE& dialog) {
  auto& dialogs = sys().moduleDialogs;
  for (auto& d : dialogs) {
    if (d->id == dialog.id) {
      d = &dialog;
      return;
    }
  }
  dialogs.push_back(&dialog);
}

void clearModuleDialogs() { sys().moduleDialogs.clear(); }

void setDelivering(bool delivering) {
  pm::detail::System& s = sys();
  s.delivering = delivering;
  s.deliveryInterrupted = false;
  if (s.display != nullptr) {
    s.display->setDelivering(delivering);
  }
}

void useDisplay(term::Display* display) { sys().chosenDisplay = display; }

void useTerminalOpener(TerminalOpener open) { sys().terminalOpener = open; }

Journal& journal() { return sys().journal; }

void setMessageBoxResponder(MessageBoxResponder responder) {
  sys().messageBoxResponder = std::move(responder);
}

void setFileDialogResponder(FileDialogResponder responder) {
  sys().fileDialogResponder = std::move(responder);
}

}  // namespace pm
