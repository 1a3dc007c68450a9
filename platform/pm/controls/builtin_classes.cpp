// The window system's own control classes, registered once.
#include "platform/pm/controls/controls.h"

namespace pm::detail {

// Fills the shared class table with the control procedures; a repeated call changes nothing.
void registerBuiltinClasses() {
  auto& classes = sys().classes;
  // WC_FRAME stands for the whole set here, so the other classes must be registered together with
  // it.
  if (classes.contains(WC_FRAME)) {
    return;
  }
  classes[WC_FRAME] = WindowClass{frameProc, CS_FRAME, 0};
  classes[WC_STATIC] = WindowClass{staticProc, 0, 0};
  classes[WC_BUTTON] = WindowClass{buttonProc, 0, 0};
  classes[WC_ENTRYFIELD] = WindowClass{entryFieldProc, 0, 0};
  classes[WC_COMBOBOX] = WindowClass{comboBoxProc, 0, 0};
  classes[WC_LISTBOX] = WindowClass{listBoxProc, 0, 0};
  classes[WC_MLE] = WindowClass{mleProc, 0, 0};
}

}  // namespace pm::detail
