// The button class: push buttons ("[ OK ]", the default one "< OK >"), radio buttons
// ("( )" / "(•)") and check boxes ("[ ]" / "[x]"), their presses by key, mouse and mnemonic,
// and the exclusivity of automatic radio buttons within their group.
#include <algorithm>
#include <vector>

#include "platform/pm/controls/control_state.h"
#include "platform/pm/controls/controls.h"
#include "platform/pm/invalidation.h"
#include "platform/pm/paint.h"
#include "platform/pm/screen.h"

namespace pm::detail {
namespace {

struct ButtonState : WindowState {
  ULONG check = 0;  // 0 clear, 1 checked, 2 indeterminate
  bool hilite = false;
};

ULONG kindOf(const Window* w) { return w != nullptr ? (w->style & BS_PRIMARYSTYLES) : 0; }

bool isRadio(ULONG kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }
bool isCheck(ULONG kind) { return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX; }

// The siblings from the WS_GROUP control at or before `hwnd` up to the next WS_GROUP one.
std::vector<HWND> groupOf(HWND hwnd) {
  const Window* w = findWindow(hwnd);
  const Window* parent = w != nullptr ? findWindow(w->parent) : nullptr;
  if (parent == nullptr) {
    return {hwnd};
  }
  const std::vector<HWND>& all = parent->children;
  const auto self = std::find(all.begin(), all.end(), hwnd);
  if (self == all.end()) {
    return {hwnd};
  }
  auto first = self;
  while (first != all.begin()) {
    const Window* c = findWindow(*first);
    if (c != nullptr && (c->style & WS_GROUP) != 0) {
      break;
    }
    --first;
  }
  auto end = self + 1;
  while (end != all.end()) {
    const Window* c = findWindow(*end);
    if (c != nullptr && (c->style & WS_GROUP) != 0) {
      break;
    }
    ++end;
  }
  return std::vector<HWND>(first, end);
}

void notifyClicked(HWND hwnd) {
  const Window* w = findWindow(hwnd);
  if (w != nullptr && w->owner != 0) {
    WinSendMsg(w->owner, WM_CONTROL, MPFROM2SHORT(w->id, BN_CLICKED), MPFROMHWND(hwnd));
  }
}

// Checks an automatic radio button and clears every other radio button of its group, so
// that a group never shows two checked buttons.
void checkRadio(HWND hwnd) {
  for (HWND other : groupOf(hwnd)) {
    if (other == hwnd) {
      continue;
    }
    if (ButtonState* s = stateOf<ButtonState>(other);
        s != nullptr && isRadio(kindOf(findWindow(other)))) {
      s->check = 0;
      invalidateWindow(other);  // cleared without a message of its own
    }
  }
  if (ButtonState* s = stateOf<ButtonState>(hwnd); s != nullptr) {
    s->check = 1;
  }
}

void click(HWND hwnd, bool pointer) {
  const Window* w = findWindow(hwnd);
  ButtonState* s = stateOf<ButtonState>(hwnd);
  if (w == nullptr || s == nullptr || !isEnabled(hwnd)) {
    return;
  }
  const ULONG kind = kindOf(w);
  if (kind == BS_PUSHBUTTON) {
    const HWND owner = w->owner;
    const ULONG id = w->id;
    if (owner != 0) {
      WinSendMsg(owner, WM_COMMAND, MPFROMSHORT(id),
                 MPFROM2SHORT(CMDSRC_PUSHBUTTON, pointer ? TRUE : FALSE));
    }
    return;
  }
  if (kind == BS_AUTOCHECKBOX) {
    s->check = s->check == 0 ? 1 : 0;
  } else if (kind == BS_AUTORADIOBUTTON) {
    checkRadio(hwnd);
  }
  notifyClicked(hwnd);
}

MRESULT onChar(HWND hwnd, MPARAM mp1) {
  const term::Event* event = keyOf(mp1);
  const Window* w = findWindow(hwnd);
  if (event == nullptr || w == nullptr || event->mods != term::MOD_NONE) {
    return MRFROMLONG(FALSE);
  }
  const ULONG kind = kindOf(w);
  const bool space = event->key == term::Key::Char && event->ch == U' ';
  const bool enter = event->key == term::Key::Enter && kind == BS_PUSHBUTTON;
  if (!space && !enter) {
    return MRFROMLONG(FALSE);
  }
  click(hwnd, false);
  return MRFROMLONG(TRUE);
}

ULONG dialogCodeOf(const Window* w) {
  const ULONG kind = kindOf(w);
  if (isRadio(kind)) {
    return DLGC_BUTTON | DLGC_RADIOBUTTON;
  }
  if (isCheck(kind)) {
    return DLGC_BUTTON | DLGC_CHECKBOX;
  }
  ULONG code = DLGC_BUTTON | DLGC_PUSHBUTTON;
  if ((w->style & BS_DEFAULT) != 0) {
    code |= DLGC_DEFAULT;
  }
  return code;
}

// How a button is drawn: its window, the row it uses, and its look by enabled state, focus
// and highlight.
struct ButtonLook {
  const Window& w;
  CellRect r;
  int row;
  bool enabled;
  bool focused;
  term::Role mark;  // the marked letter, which keeps the background of the bar it stands on
};

void paintPushButton(const ButtonLook& b, const ButtonState& s, Painter& p) {
  term::Role role = b.focused || s.hilite ? term::Role::ButtonFocus : term::Role::Button;
  if (!b.enabled) {
    role = term::Role::Disabled;
  }
  const bool isDefault = (b.w.style & BS_DEFAULT) != 0;
  // Where the layout left less room than the text needs, the padding goes first, then the
  // brackets, and only then is the text cut at its end.
  const int full = markedTextWidth(b.w.text);
  int pad = 2;
  if (full + 4 > b.r.columns) {
    pad = full + 2 <= b.r.columns ? 1 : 0;
  }
  const int textWidth = std::min(full, std::max(0, b.r.columns - 2 * pad));
  const int width = textWidth + 2 * pad;
  const int left = b.r.column + std::max(0, (b.r.columns - width) / 2);
  p.fill(CellRect{b.row, left, 1, std::min(width, b.r.columns)}, role);
  // A disabled button has no brackets, so that it differs from an enabled one without
  // colour or dimmed text too.
  if (pad > 0 && b.enabled) {
    p.put(b.row, left, isDefault ? U'<' : U'[', role);
    p.put(b.row, left + width - 1, isDefault ? U'>' : U']', role);
  }
  p.markedText(b.row, left + pad, b.w.text, role, b.mark, textWidth);
  if (b.focused) {
    p.setCaret(b.row, left + pad);
  }
}

// Radio buttons and check boxes: the mark in its brackets, then the text.
void paintCheckMark(const ButtonLook& b, const ButtonState& s, Painter& p) {
  const term::Role role = !b.enabled  ? term::Role::Disabled
                          : b.focused ? term::Role::ButtonFocus
                                      : term::Role::Window;
  const bool radio = isRadio(kindOf(&b.w));
  char32_t inside = U' ';
  if (s.check == 1) {
    inside = radio ? p.bullet() : U'x';
  } else if (s.check == 2) {
    inside = U'-';
  }
  const int row = b.row;
  const CellRect& r = b.r;
  p.put(row, r.column, radio ? U'(' : U'[', role);
  p.put(row, r.column + 1, inside, role);
  p.put(row, r.column + 2, radio ? U')' : U']', role);
  if (r.columns > 4) {
    p.put(row, r.column + 3, U' ', role);
    p.markedText(row, r.column + 4, b.w.text, role, b.mark,
                 std::min(markedTextWidth(b.w.text), r.columns - 4));
  }
  if (b.focused) {
    p.setCaret(row, r.column + 1);
  }
}

void onPaint(HWND hwnd, const ButtonState& s, Painter& p) {
  const Window* w = findWindow(hwnd);
  const CellRect r = screenRect(hwnd);
  if (w == nullptr || r.rows <= 0 || r.columns <= 0) {
    return;
  }
  const bool enabled = isEnabled(hwnd);
  const bool focused = hasFocus(hwnd);
  const term::Role mark = !enabled              ? term::Role::Disabled
                          : focused || s.hilite ? term::Role::MnemonicFocus
                                                : term::Role::Mnemonic;
  const ButtonLook look{*w, r, r.row + (r.rows - 1) / 2, enabled, focused, mark};
  if (kindOf(w) == BS_PUSHBUTTON) {
    paintPushButton(look, s, p);
  } else {
    paintCheckMark(look, s, p);
  }
}

MRESULT onCreate(HWND hwnd) { return createState<ButtonState>(hwnd); }

LONG checkIndex(HWND hwnd) {
  LONG index = 0;
  for (HWND other : groupOf(hwnd)) {
    const Window* o = findWindow(other);
    if (!isRadio(kindOf(o))) {
      continue;
    }
    const ButtonState* s = stateOf<ButtonState>(other);
    if (s != nullptr && s->check == 1) {
      return index;
    }
    ++index;
  }
  return -1;
}

// An arrow key of the group reached the button: an automatic radio button checks itself.
MRESULT onCursorSelect(HWND hwnd, const Window& w, const ButtonState& s) {
  if (kindOf(&w) == BS_AUTORADIOBUTTON && (w.style & BS_NOCURSORSELECT) == 0 && s.check != 1) {
    click(hwnd, false);
  }
  return MRFROMLONG(TRUE);
}

MRESULT onSetCheck(HWND hwnd, const Window& w, ButtonState& s, MPARAM mp1) {
  const ULONG before = s.check;
  const ULONG wanted = std::min<ULONG>(SHORT1FROMMP(mp1), 2);
  if (wanted == 1 && kindOf(&w) == BS_AUTORADIOBUTTON) {
    checkRadio(hwnd);
  } else {
    s.check = wanted;
  }
  return MRFROMLONG(before);
}

// What Space does on the button (a plain letter there does nothing but ring the alarm).
void addKeyWords(const Window* w, KeyWords& words) {
  const ULONG kind = kindOf(w);
  if (isRadio(kind)) {
    words.add(U"Space", U"check");
    words.add(words.leftRight(), U"choose");
  } else if (isCheck(kind)) {
    words.add(U"Space", U"check");
  } else {
    words.add(U"Space", U"press");
  }
}

MRESULT onSetHilite(ButtonState& s, MPARAM mp1) {
  const bool before = s.hilite;
  s.hilite = SHORT1FROMMP(mp1) != 0;
  return MRFROMLONG(before ? TRUE : FALSE);
}

}  // namespace

MRESULT buttonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE) {
    return onCreate(hwnd);
  }
  if (msg == PM_QUERYNEEDS) {
    // Its rows as the default rule has them.
    return MRFROMLONG(NEEDS_MNEMONIC | LONGFROMMR(WinDefWindowProc(hwnd, msg, mp1, mp2)));
  }
  if (msg == PM_QUERYKEYWORDS) {
    addKeyWords(findWindow(hwnd), *static_cast<KeyWords*>(PVOIDFROMMP(mp1)));
    return MRFROMLONG(TRUE);
  }
  ButtonState* s = stateOf<ButtonState>(hwnd);
  const Window* w = findWindow(hwnd);
  if (s == nullptr || w == nullptr) {
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
  switch (msg) {
    case WM_QUERYDLGCODE:
      return MRFROMLONG(dialogCodeOf(w));
    case WM_CHAR:
      return onChar(hwnd, mp1);
    case WM_BUTTON1DOWN:
      click(hwnd, true);
      return MRFROMLONG(TRUE);
    case BM_CLICK:
      click(hwnd, false);
      return MRFROMLONG(TRUE);
    case PM_CURSORSELECT:
      return onCursorSelect(hwnd, *w, *s);
    case BM_QUERYCHECK:
      return MRFROMLONG(s->check);
    case BM_SETCHECK:
      return onSetCheck(hwnd, *w, *s, mp1);
    case BM_QUERYCHECKINDEX:
      return MRFROMLONG(static_cast<ULONG>(checkIndex(hwnd)));
    case BM_SETHILITE:
      return onSetHilite(*s, mp1);
    case BM_QUERYHILITE:
      return MRFROMLONG(s->hilite ? TRUE : FALSE);
    case WM_PAINT:
      if (Painter* p = windowPainterOf(mp1, mp2); p != nullptr) {
        onPaint(hwnd, *s, *p);
      }
      return nullptr;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace pm::detail
