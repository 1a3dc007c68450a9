// The built-in control classes: one window procedure per class.
#pragma once

#include "platform/pm/messages.h"

namespace pm::detail {

MRESULT frameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT staticProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT buttonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT entryFieldProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT comboBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT listBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT mleProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

}  // namespace pm::detail
