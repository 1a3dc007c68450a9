// The per-window state of the control classes: made when the window is created, owned by the
// window from then on, and destroyed with it.
#pragma once

#include <memory>

#include "platform/pm/window.h"

namespace pm::detail {

// Answers WM_CREATE for a class that keeps a State for each window: the state is made, set up
// by `setUp(state, window)` (the template text is in Window::text by then) and handed to the
// window. FALSE, so that the creation goes on; TRUE, which stops it, when hwnd names no window.
template <class State, class SetUp>
MRESULT createState(HWND hwnd, SetUp setUp) {
  Window* w = findWindow(hwnd);
  if (w == nullptr) {
    return MRFROMLONG(TRUE);
  }
  auto state = std::make_unique<State>();
  setUp(*state, *w);
  w->state = std::move(state);
  return MRFROMLONG(FALSE);
}

// The same for a state that starts as it is made.
template <class State>
MRESULT createState(HWND hwnd) {
  return createState<State>(hwnd, [](State&, const Window&) {});
}

}  // namespace pm::detail
