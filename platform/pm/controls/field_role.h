// The look of a field that the operator types into (entry field, multi-line field, the entry of
// a combination box): the role its background and text take, by focus and enabled state.
#pragma once

#include "platform/pm/paint.h"
#include "platform/pm/screen.h"
#include "platform/pm/window.h"

namespace pm::detail {

// Disabled wins over the focus, so that a disabled field never looks ready for typing.
inline term::Role fieldRole(HWND hwnd) {
  if (!isEnabled(hwnd)) {
    return term::Role::Disabled;
  }
  return hasFocus(hwnd) ? term::Role::FieldFocus : term::Role::Field;
}

// Fills the field's whole place in its role; returns the role for the text drawn on it.
inline term::Role fillField(HWND hwnd, Painter& p) {
  const term::Role role = fieldRole(hwnd);
  p.fill(screenRect(hwnd), role);
  return role;
}

}  // namespace pm::detail
