// Placeholder for the list box class until its own file is in the tree: the default window
// procedure only.
#include "platform/pm/controls/controls.h"

namespace pm::detail {

MRESULT listBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace pm::detail
