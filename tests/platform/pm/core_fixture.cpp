// The window-system test bench: test controls that keep the control contract, the logging
// dialog procedure and the template builder.
#include "tests/platform/pm/core_fixture.h"

#include <cstdio>
#include <functional>
#include <string_view>

#include "platform/pm/controls/controls.h"
#include "platform/pm/paint.h"
#include "platform/pm/screen.h"

namespace pmtest {

using pm::detail::findWindow;

std::vector<std::string>& log() {
  static std::vector<std::string> lines;
  return lines;
}

DialogBehaviour& behaviour() {
  static DialogBehaviour b;
  return b;
}

namespace {

std::string nameOf(HWND hwnd) {
  const pm::detail::Window* w = findWindow(hwnd);
  if (w == nullptr) {
    return hwnd == 0 ? "none" : "gone";
  }
  if (w->className == WC_FRAME) {
    return "dlg";
  }
  return std::to_string(w->id);
}

void logFocus(const std::string& who, MPARAM mp1, MPARAM mp2) {
  log().push_back(who + " focus " + (SHORT1FROMMP(mp2) != 0 ? "set" : "lost") +
                  " other=" + nameOf(HWNDFROMMP(mp1)));
}

ULONG buttonKind(HWND hwnd) { return findWindow(hwnd)->style & BS_PRIMARYSTYLES; }

bool isRadio(HWND hwnd) {
  const pm::detail::Window* w = findWindow(hwnd);
  return w != nullptr && w->className == TEST_BUTTON &&
         ((w->style & BS_PRIMARYSTYLES) == BS_AUTORADIOBUTTON ||
          (w->style & BS_PRIMARYSTYLES) == BS_RADIOBUTTON);
}

// Checked state lives in the window word of the test button.
bool checked(HWND hwnd) { return WinQueryWindowPtr(hwnd, QWL_USER) != nullptr; }
void setChecked(HWND hwnd, bool on) {
  static int mark = 0;
  WinSetWindowPtr(hwnd, QWL_USER, on ? &mark : nullptr);
}

void click(HWND hwnd) {
  const pm::detail::Window* w = findWindow(hwnd);
  const ULONG kind = buttonKind(hwnd);
  log().push_back(std::to_string(w->id) + " click");
  if (kind == BS_PUSHBUTTON) {
    WinSendMsg(w->owner, WM_COMMAND, MPFROMSHORT(w->id),
               MPFROM2SHORT(pm::detail::CMDSRC_PUSHBUTTON, FALSE));
  } else if (kind == BS_AUTOCHECKBOX) {
    setChecked(hwnd, !checked(hwnd));
  } else if (kind == BS_AUTORADIOBUTTON) {
    // The radio buttons of the group: from the WS_GROUP control to the next one.
    const pm::detail::Window* parent = findWindow(w->parent);
    const auto& c = parent->children;
    std::size_t at = 0;
    while (c[at] != hwnd) {
      ++at;
    }
    std::size_t first = at;
    while (first > 0 && (findWindow(c[first])->style & WS_GROUP) == 0) {
      --first;
    }
    for (std::size_t k = first; k < c.size(); ++k) {
      if (k > first && (findWindow(c[k])->style & WS_GROUP) != 0) {
        break;
      }
      if (isRadio(c[k])) {
        setChecked(c[k], c[k] == hwnd);
      }
    }
  }
}

void paintButton(HWND hwnd, pm::detail::Painter& p) {
  const pm::detail::Window* w = findWindow(hwnd);
  const pm::detail::CellRect r = pm::detail::screenRect(hwnd);
  const bool focus = pm::detail::hasFocus(hwnd);
  const term::Role role = !pm::detail::isEnabled(hwnd) ? term::Role::Disabled
                          : focus                      ? term::Role::ButtonFocus
                                                       : term::Role::Button;
  std::string shown;
  switch (buttonKind(hwnd)) {
    case BS_PUSHBUTTON:
      shown = "<" + w->text + ">";
      break;
    case BS_AUTOCHECKBOX:
    case BS_CHECKBOX:
      shown = std::string(checked(hwnd) ? "[X] " : "[ ] ") + w->text;
      break;
    default:
      shown = std::string(checked(hwnd) ? "(*) " : "( ) ") + w->text;
      break;
  }
  p.markedText(r.row, r.column, shown, role, term::Role::Mnemonic, r.columns);
  if (focus) {
    p.setCaret(r.row, r.column);
  }
}

MRESULT testButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_QUERYDLGCODE: {
      const ULONG style = findWindow(hwnd)->style;
      switch (style & BS_PRIMARYSTYLES) {
        case BS_PUSHBUTTON:
          return MRFROMLONG(DLGC_BUTTON | DLGC_PUSHBUTTON |
                            ((style & BS_DEFAULT) != 0 ? DLGC_DEFAULT : 0));
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
          return MRFROMLONG(DLGC_BUTTON | DLGC_CHECKBOX);
        default:
          return MRFROMLONG(DLGC_BUTTON | DLGC_RADIOBUTTON);
      }
    }
    case BM_CLICK:
      click(hwnd);
      return nullptr;
    case BM_QUERYCHECK:
      return MRFROMLONG(checked(hwnd) ? 1 : 0);
    case BM_SETCHECK:
      setChecked(hwnd, SHORT1FROMMP(mp1) != 0);
      return nullptr;
    case pm::detail::PM_CURSORSELECT:
      if ((findWindow(hwnd)->style & (BS_PRIMARYSTYLES | BS_NOCURSORSELECT)) ==
          BS_AUTORADIOBUTTON) {
        click(hwnd);
      }
      return nullptr;
    case WM_BUTTON1DOWN:
      click(hwnd);
      return nullptr;
    case WM_CHAR: {
      const auto* event = static_cast<const term::Event*>(PVOIDFROMMP(mp1));
      if (event->mods == term::MOD_NONE && (event->key == term::Key::Char && event->ch == U' ')) {
        click(hwnd);
        return MRFROMLONG(TRUE);
      }
      if (event->key == term::Key::Enter && buttonKind(hwnd) == BS_PUSHBUTTON) {
        click(hwnd);
        return MRFROMLONG(TRUE);
      }
      return MRFROMLONG(FALSE);
    }
    case WM_FOCUSCHANGE:
      logFocus(nameOf(hwnd), mp1, mp2);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_PAINT:
      if (SHORT1FROMMP(mp2) == 0) {
        paintButton(hwnd, *static_cast<pm::detail::Painter*>(PVOIDFROMMP(mp1)));
      }
      return nullptr;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

MRESULT testEntryProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  pm::detail::Window* w = findWindow(hwnd);
  switch (msg) {
    case WM_QUERYDLGCODE:
      return MRFROMLONG(DLGC_ENTRYFIELD);
    case WM_CHAR: {
      const auto* event = static_cast<const term::Event*>(PVOIDFROMMP(mp1));
      if (event->key == term::Key::Char && event->mods == term::MOD_NONE) {
        if (LONGFROMMP(mp2) == pm::detail::NO_BYTE) {
          pm::detail::beep();
        } else {
          w->text += static_cast<char>(LONGFROMMP(mp2));
        }
        return MRFROMLONG(TRUE);
      }
      if (event->key == term::Key::Backspace) {
        if (!w->text.empty()) {
          w->text.pop_back();
        }
        return MRFROMLONG(TRUE);
      }
      return MRFROMLONG(FALSE);
    }
    case WM_PASTE:
      w->text.append(static_cast<const char*>(PVOIDFROMMP(mp1)), LONGFROMMP(mp2));
      return MRFROMLONG(TRUE);
    case WM_FOCUSCHANGE:
      logFocus(nameOf(hwnd), mp1, mp2);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_BUTTON1DOWN:
      log().push_back(nameOf(hwnd) + " pressed");
      return nullptr;
    case WM_MOUSEWHEEL:
      log().push_back(nameOf(hwnd) + " wheel " +
                      (SHORT1FROMMP(mp2) == pm::detail::WHEEL_UP ? "up" : "down"));
      return nullptr;
    case WM_PAINT:
      if (SHORT1FROMMP(mp2) == 0) {
        auto& p = *static_cast<pm::detail::Painter*>(PVOIDFROMMP(mp1));
        const pm::detail::CellRect r = pm::detail::screenRect(hwnd);
        const bool focus = pm::detail::hasFocus(hwnd);
        const term::Role role = focus ? term::Role::FieldFocus : term::Role::Field;
        p.fill(r, role);
        const int n = p.text(r.row, r.column, w->text, role, r.columns);
        if (focus) {
          p.setCaret(r.row, r.column + n);
        }
      }
      return nullptr;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

MRESULT testDropProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  pm::detail::System& sys = pm::detail::sys();
  switch (msg) {
    case WM_QUERYDLGCODE:
      return MRFROMLONG(DLGC_ENTRYFIELD);
    case WM_CHAR: {
      const auto* event = static_cast<const term::Event*>(PVOIDFROMMP(mp1));
      if (event->key == term::Key::Down && (event->mods & term::MOD_ALT) != 0) {
        const pm::detail::CellRect r = pm::detail::screenRect(hwnd);
        sys.popup = hwnd;
        sys.popupRect = pm::detail::CellRect{r.row + 1, r.column, 3, r.columns};
        log().push_back(nameOf(hwnd) + " open");
        return MRFROMLONG(TRUE);
      }
      if (sys.popup == hwnd && (event->key == term::Key::Down || event->key == term::Key::Up)) {
        log().push_back(nameOf(hwnd) + " list key");
        return MRFROMLONG(TRUE);
      }
      return MRFROMLONG(FALSE);
    }
    case pm::detail::PM_CLOSEPOPUP:
      if (sys.popup == hwnd) {
        sys.popup = 0;
        log().push_back(nameOf(hwnd) + " closed");
      }
      return nullptr;
    case WM_BUTTON1DOWN:
      log().push_back(nameOf(hwnd) + " list click");
      return nullptr;
    case WM_PAINT:
      if (SHORT1FROMMP(mp2) == 1 && sys.popup == hwnd) {
        auto& p = *static_cast<pm::detail::Painter*>(PVOIDFROMMP(mp1));
        const pm::detail::CellRect& r = sys.popupRect;
        for (int row = r.row; row < r.row + r.rows; ++row) {
          p.fill(pm::detail::CellRect{row, r.column, 1, r.columns}, term::Role::List);
          p.glyphs(row, r.column, U"*drop*", term::Role::List, r.columns);
        }
      }
      return nullptr;
    case WM_DESTROY:
      if (sys.popup == hwnd) {
        sys.popup = 0;
      }
      return nullptr;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

MRESULT testTabEaterProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_QUERYDLGCODE:
      return MRFROMLONG(DLGC_MLE | pm::detail::DLGC_WANTTAB);
    case WM_CHAR: {
      const auto* event = static_cast<const term::Event*>(PVOIDFROMMP(mp1));
      if (event->key == term::Key::Tab) {
        log().push_back(nameOf(hwnd) + " tab");
        return MRFROMLONG(TRUE);
      }
      return MRFROMLONG(FALSE);
    }
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

MRESULT testDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  DialogBehaviour& b = behaviour();
  switch (msg) {
    case WM_INITDLG: {
      log().push_back("dlg init");
      // Centred on the desktop the way the program centres its dialog.
      SWP desktop{};
      SWP self{};
      WinQueryWindowPos(HWND_DESKTOP, &desktop);
      WinQueryWindowPos(hwnd, &self);
      WinSetWindowPos(hwnd, HWND_TOP, (desktop.cx - self.cx) / 2, (desktop.cy - self.cy) / 2, 0, 0,
                      SWP_MOVE);
      if (b.initFocusId != 0) {
        WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, b.initFocusId));
      }
      return MRFROMLONG(b.initReturnsTrue ? TRUE : FALSE);
    }
    case WM_COMMAND: {
      const USHORT id = SHORT1FROMMP(mp1);
      log().push_back("dlg command " + std::to_string(id));
      if (id != DID_OK && id != DID_CANCEL && b.onCommand) {
        b.onCommand(hwnd, id);
        return nullptr;
      }
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
    case WM_CLOSE:
      log().push_back("dlg close");
      if (b.ignoreClose) {
        return nullptr;
      }
      if (b.closeDismissesOne) {
        WinDismissDlg(hwnd, 1);
        return nullptr;
      }
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
    case WM_FOCUSCHANGE:
      logFocus("dlg", mp1, mp2);
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
    default:
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}

TemplateBuilder::TemplateBuilder(ULONG id, const char* title, LONG cx, LONG cy) {
  template_.id = id;
  template_.codepage = 437;
  texts_.push_back(std::make_unique<std::string>(title));
  items_.push_back(DLGITEM{id, WC_FRAME, texts_.back()->c_str(), WS_VISIBLE | FS_DLGBORDER, 0, 0,
                           cx, cy, FCF_TITLEBAR | FCF_SYSMENU});
}

TemplateBuilder& TemplateBuilder::add(ULONG id, const char* cls, const char* text, ULONG style,
                                      LONG x, LONG y, LONG cx, LONG cy) {
  texts_.push_back(std::make_unique<std::string>(text));
  items_.push_back(DLGITEM{id, cls, texts_.back()->c_str(), style | WS_VISIBLE, x, y, cx, cy, 0});
  return *this;
}

const DLGTEMPLATE& TemplateBuilder::install() {
  template_.items = items_.data();
  template_.itemCount = static_cast<ULONG>(items_.size());
  pm::addModuleDialog(template_);
  return template_;
}

TemplateBuilder& sampleDialog(ULONG radioStyle) {
  static std::unique_ptr<TemplateBuilder> sample;
  pm::clearModuleDialogs();  // the module must not keep the template about to be freed
  sample = std::make_unique<TemplateBuilder>(SAMPLE_DIALOG, "Sample", 200, 96);
  sample->add(60, WC_STATIC, "~Name:", SS_TEXT, 4, 84, 28, 8)
      .add(10, TEST_ENTRY, "", WS_TABSTOP | WS_GROUP, 36, 84, 100, 8)
      .add(20, TEST_BUTTON, "~Alpha", radioStyle | WS_TABSTOP | WS_GROUP, 4, 66, 40, 10)
      .add(21, TEST_BUTTON, "~Beta", radioStyle, 56, 66, 40, 10)
      .add(22, TEST_BUTTON, "~Gamma", radioStyle, 108, 66, 40, 10)
      .add(30, TEST_ENTRY, "", WS_TABSTOP | WS_GROUP, 36, 50, 100, 8)
      .add(50, TEST_BUTTON, "~Keep", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 4, 34, 40, 10)
      .add(40, TEST_BUTTON, "~Save", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 4, 4, 40, 14)
      .add(41, TEST_BUTTON, "~Load", BS_PUSHBUTTON, 56, 4, 40, 14)
      .add(42, TEST_BUTTON, "E~xit", BS_PUSHBUTTON, 108, 4, 40, 14);
  return *sample;
}

ULONG focusId() {
  const pm::detail::Window* w = findWindow(WinQueryFocus(HWND_DESKTOP));
  return w != nullptr ? w->id : 0;
}

void PmTest::SetUp() {
  log().clear();
  behaviour() = DialogBehaviour{};
  pm::journal().clear();
}

void PmTest::TearDown() {
  if (hab_ != 0) {
    WinTerminate(hab_);
    hab_ = 0;
  }
  pm::useDisplay(nullptr);
  pm::clearModuleDialogs();
  pm::setMessageBoxResponder(nullptr);
  pm::setFileDialogResponder(nullptr);
}

term::ScriptedDisplay& PmTest::start(int columns, int rows) {
  if (hab_ != 0) {
    WinTerminate(hab_);
  }
  display_ = std::make_unique<term::ScriptedDisplay>(columns, rows);
  display_->setUtf8Locale(false);
  pm::useDisplay(display_.get());
  hab_ = WinInitialize(0);
  EXPECT_NE(hab_, 0u);
  EXPECT_TRUE(WinRegisterClass(hab_, TEST_BUTTON, testButtonProc, 0, 0));
  EXPECT_TRUE(WinRegisterClass(hab_, TEST_ENTRY, testEntryProc, 0, 0));
  EXPECT_TRUE(WinRegisterClass(hab_, TEST_DROP, testDropProc, 0, 0));
  EXPECT_TRUE(WinRegisterClass(hab_, TEST_TAB_EATER, testTabEaterProc, 0, 0));
  return *display_;
}

}  // namespace pmtest
