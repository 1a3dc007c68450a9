// The message box: a modal frame with the text, a marker for its kind and its answer
// buttons, centred over its owner and sized to fit the smallest supported terminal.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pm/dialog_manager.h"
#include "platform/pm/message_box.h"
#include "platform/pm/messages.h"
#include "platform/pm/paint.h"
#include "platform/pm/pm_host.h"
#include "platform/pm/screen.h"
#include "platform/pm/text_wrap.h"
#include "platform/pm/window.h"
#include "platform/term/utf8.h"

namespace pm::detail {
namespace {

constexpr ULONG MB_BUTTON_MASK = 0x000Fu;
constexpr ULONG MB_ICON_MASK = 0x00F0u;

// The box is laid out for the smallest supported terminal, so that it fits whatever the
// terminal's size: the frame keeps two columns of an 80-column desktop free on each side,
// and the text gets the rows that the frame, the button row and the blank rows leave.
constexpr int MAX_CLIENT_COLUMNS = MIN_COLUMNS - 6;
constexpr int MIN_CLIENT_COLUMNS = 26;
constexpr int FRAME_ROWS = 3;  // border, title bar, border
constexpr int FIXED_ROWS = 4;  // blank, (text), blank, buttons, blank
constexpr int MAX_TEXT_ROWS = MIN_DESKTOP_ROWS - FRAME_ROWS - FIXED_ROWS;
constexpr int MARGIN = 2;          // blank columns left and right of the contents
constexpr int MARKER_COLUMNS = 4;  // "(!)" and a blank
constexpr int BUTTON_PAD = 4;      // cells a button adds around its text
constexpr int BUTTON_GAP = 2;
constexpr ULONG ID_MARKER = 0x7F00;
constexpr ULONG ID_TEXT = 0x7F01;  // and up, one per line

struct ButtonSpec {
  const char* text;
  ULONG id;
};

struct BoxKind {
  std::vector<ButtonSpec> buttons;
  ULONG escapeAnswer = MBID_OK;  // Esc, the close mark, and a terminal that went away
  const char* marker = nullptr;
  const char* defaultCaption = "Message";
};

BoxKind kindOf(ULONG style) {
  BoxKind k;
  switch (style & MB_BUTTON_MASK) {
    case MB_OKCANCEL:
      k.buttons = {{"OK", MBID_OK}, {"Cancel", MBID_CANCEL}};
      k.escapeAnswer = MBID_CANCEL;
      break;
    case MB_YESNO:
      k.buttons = {{"~Yes", MBID_YES}, {"~No", MBID_NO}};
      k.escapeAnswer = MBID_NO;
      break;
    case MB_ENTER:
      k.buttons = {{"Enter", MBID_ENTER}};
      k.escapeAnswer = MBID_ENTER;
      break;
    default:  // MB_OK, and button sets this window system does not offer
      k.buttons = {{"OK", MBID_OK}};
      k.escapeAnswer = MBID_OK;
      break;
  }
  switch (style & MB_ICON_MASK) {
    case MB_ERROR:
      k.marker = "(X)";
      k.defaultCaption = "Error";
      break;
    case MB_WARNING:
      k.marker = "(!)";
      k.defaultCaption = "Warning";
      break;
    case MB_QUERY:
      k.marker = "(?)";
      k.defaultCaption = "Question";
      break;
    case MB_INFORMATION:
      k.marker = "(i)";
      k.defaultCaption = "Information";
      break;
    default:
      break;
  }
  return k;
}

// What the box's procedure needs while it runs (QWL_USER of the frame).
struct BoxRun {
  ULONG escapeAnswer = MBID_OK;
  std::vector<ULONG> answers;  // the ids of its buttons
};

MRESULT messageBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const auto* run = static_cast<const BoxRun*>(WinQueryWindowPtr(hwnd, QWL_USER));
  switch (msg) {
    case WM_INITDLG:
      WinSetWindowPtr(hwnd, QWL_USER, PVOIDFROMMP(mp2));
      return MRFROMLONG(FALSE);  // the first button, the first tab stop, gets the focus
    case WM_COMMAND: {
      if (run == nullptr) {
        return nullptr;
      }
      const ULONG id = SHORT1FROMMP(mp1);
      if (std::find(run->answers.begin(), run->answers.end(), id) != run->answers.end()) {
        dismissModal(hwnd, id);
      } else if (id == DID_CANCEL) {
        dismissModal(hwnd, run->escapeAnswer);
      }
      return nullptr;
    }
    case WM_CLOSE:
      if (run != nullptr) {
        dismissModal(hwnd, run->escapeAnswer);
      }
      return nullptr;
    default:
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}

// The buttons of a box: Left and Right (Up and Down too) move between them, wrapping, as
// Tab does; a plain letter is the answer whose button marks it (Y, N), as its Alt+letter
// is, and rings the alarm when none does; every other message is the button's own.
MRESULT boxButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const term::Event* event = msg == WM_CHAR ? keyOf(mp1) : nullptr;
  // A capital letter may come with Shift, as some terminals report it.
  if (event != nullptr && event->key == term::Key::Char &&
      (event->mods & ~term::MOD_SHIFT) == term::MOD_NONE && event->ch != U' ') {
    const Window* w = findWindow(hwnd);
    if (w == nullptr || !pressMnemonic(w->parent, event->ch)) {
      beep();
    }
    return MRFROMLONG(TRUE);
  }
  if (event != nullptr) {
    const bool forward = event->key == term::Key::Right || event->key == term::Key::Down;
    const bool back = event->key == term::Key::Left || event->key == term::Key::Up;
    const Window* w = findWindow(hwnd);
    const Window* frame = w != nullptr ? findWindow(w->parent) : nullptr;
    if ((forward || back) && event->mods == term::MOD_NONE && frame != nullptr) {
      std::vector<HWND> buttons;
      for (HWND c : frame->children) {
        const Window* cw = findWindow(c);
        if (cw != nullptr && (dialogCode(c) & DLGC_BUTTON) != 0) {
          buttons.push_back(c);
        }
      }
      const auto at = std::find(buttons.begin(), buttons.end(), hwnd);
      if (at != buttons.end()) {
        const std::size_t n = buttons.size();
        const auto i = static_cast<std::size_t>(at - buttons.begin());
        WinSetFocus(HWND_DESKTOP, buttons[forward ? (i + 1) % n : (i + n - 1) % n]);
      }
      return MRFROMLONG(TRUE);
    }
  }
  return classProc(WC_BUTTON)(hwnd, msg, mp1, mp2);
}

// Places the frame centred over the owner's window (the desktop when there is none), kept
// on the screen.
void centreOver(HWND frame, HWND owner) {
  SWP swp{};
  WinQueryWindowPos(frame, &swp);
  const CellRect over = owner != 0 && owner != HWND_DESKTOP && findWindow(owner) != nullptr
                            ? screenRect(owner)
                            : screenRect(HWND_DESKTOP);
  const int rows = desktopRows();
  const int columns = desktopColumns();
  const int height = static_cast<int>(swp.cy);
  const int width = static_cast<int>(swp.cx);
  const int top = std::clamp(over.row + (over.rows - height) / 2, 0, std::max(0, rows - height));
  const int left =
      std::clamp(over.column + (over.columns - width) / 2, 0, std::max(0, columns - width));
  WinSetWindowPos(frame, 0, left, rows - top - height, 0, 0, SWP_MOVE);
}

// Shows the box and runs it; the answer, or `kind.escapeAnswer` when the terminal went away.
// The text from `nameAt` on is a name, shown as the file dialog shows names (see
// messageBoxWithName); std::string::npos for none.
ULONG runBox(HWND owner, const std::string& text, const std::string& caption, const BoxKind& kind,
             std::size_t nameAt) {
  const int markerColumns = kind.marker != nullptr ? MARKER_COLUMNS : 0;
  const int textRoom = MAX_CLIENT_COLUMNS - 2 * MARGIN - markerColumns;
  const bool utf8Name =
      nameAt < text.size() && sys().display != nullptr && sys().display->utf8Locale();
  std::vector<std::string> lines = wrapText(
      utf8Name ? std::string_view(text).substr(0, nameAt) : std::string_view(text), textRoom);
  const std::size_t firstNameLine = utf8Name ? lines.size() : std::string::npos;
  if (utf8Name) {
    for (std::string& line : wrapName(std::string_view(text).substr(nameAt), textRoom)) {
      lines.push_back(std::move(line));
    }
  }
  if (lines.empty()) {
    lines.emplace_back();
  }
  if (static_cast<int>(lines.size()) > MAX_TEXT_ROWS) {
    // More text than the smallest screen holds: the cut is marked, never silent.
    lines.resize(static_cast<std::size_t>(MAX_TEXT_ROWS));
    std::string& last = lines.back();
    std::size_t keep = static_cast<std::size_t>(std::max(0, textRoom - 3));
    if (lines.size() - 1 >= firstNameLine) {
      // A name is cut between whole characters.
      keep = 0;
      for (int cells = 0; keep < last.size();) {
        const term::NameUnit unit = term::nameUnitAt(last, keep);
        if (cells + unit.cells > textRoom - 3) {
          break;
        }
        cells += unit.cells;
        keep += unit.bytes;
      }
    }
    last = last.substr(0, keep) + "...";
  }
  int textWidth = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int cells =
        i >= firstNameLine ? term::nameCells(lines[i]) : static_cast<int>(lines[i].size());
    textWidth = std::max(textWidth, cells);
  }
  int buttonsWidth = -BUTTON_GAP;
  for (const ButtonSpec& b : kind.buttons) {
    buttonsWidth += markedTextWidth(b.text) + BUTTON_PAD + BUTTON_GAP;
  }
  const int captionWidth = markedTextWidth(caption, false) + 8;  // title, close mark, room
  const int columns =
      std::clamp(std::max({textWidth + markerColumns + 2 * MARGIN, buttonsWidth + 2 * MARGIN,
                           captionWidth, MIN_CLIENT_COLUMNS}),
                 MIN_CLIENT_COLUMNS, MAX_CLIENT_COLUMNS);
  const int textRows = static_cast<int>(lines.size());
  const int rows = textRows + FIXED_ROWS;

  // Dialog units of a one-row control at `row` counted from the top of the client area.
  const auto unitY = [rows](int row) { return static_cast<LONG>((rows - 1 - row) * 8); };

  std::vector<DLGITEM> items;
  items.push_back(DLGITEM{0, WC_FRAME, caption.c_str(), WS_VISIBLE | FS_DLGBORDER, 0, 0,
                          columns * 4, rows * 8, FCF_TITLEBAR | FCF_SYSMENU});
  if (kind.marker != nullptr) {
    items.push_back(DLGITEM{ID_MARKER, WC_STATIC, kind.marker,
                            WS_VISIBLE | SS_TEXT | DT_LEFT | SS_LITERAL | SS_ERRORMARK, MARGIN * 4,
                            unitY(1), 3 * 4, 8, 0});
  }
  const int textColumn = MARGIN + markerColumns;
  for (int i = 0; i < textRows; ++i) {
    items.push_back(DLGITEM{ID_TEXT + static_cast<ULONG>(i), WC_STATIC,
                            lines[static_cast<std::size_t>(i)].c_str(),
                            WS_VISIBLE | SS_TEXT | DT_LEFT | SS_LITERAL, textColumn * 4,
                            unitY(1 + i), (columns - textColumn - MARGIN) * 4, 8, 0});
  }
  int buttonColumn = (columns - buttonsWidth) / 2;
  for (const ButtonSpec& b : kind.buttons) {
    const int width = markedTextWidth(b.text) + BUTTON_PAD;
    // Each button a group and a tab stop of its own, so that Tab moves from one to the next;
    // the arrows are the buttons' own (boxButtonProc).
    const ULONG style = WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON;
    items.push_back(DLGITEM{b.id, WC_BUTTON, b.text, style, buttonColumn * 4, unitY(rows - 2),
                            width * 4, 8, 0});
    buttonColumn += width + BUTTON_GAP;
  }

  BoxRun run;
  run.escapeAnswer = kind.escapeAnswer;
  for (const ButtonSpec& b : kind.buttons) {
    run.answers.push_back(b.id);
  }
  const DLGTEMPLATE box{0, 0, items.data(), static_cast<ULONG>(items.size())};
  const HWND focusBefore = sys().focus;
  const HWND frame = createDialog(HWND_DESKTOP, owner, box, &messageBoxProc, &run);
  if (frame == 0) {
    return MBID_ERROR;
  }
  for (const ButtonSpec& b : kind.buttons) {
    WinSubclassWindow(WinWindowFromID(frame, b.id), &boxButtonProc);
  }
  // What Esc answers, for the key line.
  const char* escape = kind.escapeAnswer == MBID_NO       ? "no"
                       : kind.escapeAnswer == MBID_CANCEL ? "cancel"
                                                          : "close";
  WinSetPresParam(frame, PP_KEYHINT, static_cast<ULONG>(std::strlen(escape) + 1),
                  const_cast<char*>(escape));
  for (std::size_t i = firstNameLine; i < lines.size(); ++i) {
    unsigned char names = 1;
    WinSetPresParam(WinWindowFromID(frame, ID_TEXT + static_cast<ULONG>(i)), PP_FILENAMES,
                    sizeof names, &names);
  }
  centreOver(frame, owner);
  const ULONG answer = runModal(frame, kind.escapeAnswer);
  WinDestroyWindow(frame);
  // The focus goes back where it was, also when it was nowhere.
  WinSetFocus(HWND_DESKTOP, findWindow(focusBefore) != nullptr ? focusBefore : 0);
  return answer;
}

}  // namespace
}  // namespace pm::detail

namespace pm::detail {

ULONG messageBoxWithName(HWND parent, HWND owner, PCSZ text, PCSZ caption, ULONG id, ULONG style,
                         std::size_t nameAt) {
  System& s = sys();
  pm::MessageBoxRecord record;
  record.parent = parent;
  record.owner = owner;
  record.text = text != nullptr ? text : "";
  record.hasCaption = caption != nullptr;
  record.caption = caption != nullptr ? caption : "";
  record.id = id;
  record.style = style;
  // The record goes in first, so that boxes appear in the order they were opened.
  const std::size_t index = s.journal.messageBoxes.size();
  s.journal.messageBoxes.push_back(record);

  ULONG answer = MBID_ERROR;
  if (s.messageBoxResponder) {
    answer = s.messageBoxResponder(record);
  } else if (s.display != nullptr) {
    const pm::detail::BoxKind kind = pm::detail::kindOf(style);
    answer = runBox(owner, record.text, record.hasCaption ? record.caption : kind.defaultCaption,
                    kind, nameAt);
  }
  if (index < s.journal.messageBoxes.size()) {
    s.journal.messageBoxes[index].result = answer;
  }
  return answer;
}

}  // namespace pm::detail

ULONG WinMessageBox(HWND parent, HWND owner, PCSZ text, PCSZ caption, ULONG id, ULONG style) {
  return pm::detail::messageBoxWithName(parent, owner, text, caption, id, style, std::string::npos);
}
