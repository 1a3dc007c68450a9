// The entry field and the multi-line entry field under arbitrary operator input and program
// messages, in one small dialog on a scripted display: typed characters (code-page bytes and
// characters outside it), movement with and without Shift, editing keys, pastes with line
// ends, clicks, the wheel, terminal resizes, and the program's own EM_* / MLM_* messages,
// text settings and imports. After every step:
//   - neither field holds more than its text limit;
//   - WinQueryWindowText gives the whole text (count and bytes) with its NUL, never a NUL
//     inside, and a shorter buffer gets a cut text that still ends with its NUL;
//   - MLM_EXPORT gives the text kept (line ends as the format writes them), the returned count
//     equals the bytes written and the count given back, and an import of what was exported
//     into an empty field gives the same text again;
//   - cursor, anchor, selection and first character lie inside the text; a caret on the screen
//     lies inside the focused field, and after a key that field handled it is shown;
//   - movement, clicks, the wheel and resizes never change a text, a refused character
//     changes nothing, a paste that drops characters rings the alarm, and keys never reach
//     the field without the focus;
//   - messages do what they promise (set selection, first character, limit, import, delete);
//   - the entry field's row shows its text from its first character on, byte by glyph;
//   - no cell of the screen holds a control character.
// A failed check prints what failed and traps.
//
// Input: a header (variant of the dialog, the two limits, the MLE format, initial texts),
// then operations, each an opcode byte and its operands; reading past the end gives zeros.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pm/controls/controls.h"
#include "platform/pm/pm.h"
#include "platform/pm/pm_host.h"
#include "platform/pm/screen.h"
#include "platform/term/codepage.h"
#include "platform/term/scripted_display.h"
#include "platform/term/utf8.h"

namespace {

constexpr ULONG DIALOG = 4900;
constexpr ULONG EF = 10;
constexpr ULONG MLE = 11;
constexpr ULONG MLE_SCRATCH = 12;  // hidden: takes the round trip of an export
constexpr ULONG PB_OK = DID_OK;

// The layouts of dialog 100's fields; the variants change what the styles allow.
constexpr ULONG EF_STYLE = WS_VISIBLE | WS_TABSTOP | ES_AUTOSCROLL | ES_MARGIN;
constexpr ULONG MLE_STYLE =
    WS_VISIBLE | WS_TABSTOP | MLS_BORDER | MLS_VSCROLL | MLS_HSCROLL | MLS_IGNORETAB;

const DLGITEM plainItems[] = {
    {DIALOG, WC_FRAME, "Fields", WS_VISIBLE | FS_DLGBORDER, 0, 0, 340, 128,
     FCF_TITLEBAR | FCF_SYSMENU},
    {EF, WC_ENTRYFIELD, "", EF_STYLE | WS_GROUP, 26, 64, 266, 8, 0},
    {MLE, WC_MLE, "", MLE_STYLE | WS_GROUP, 24, 17, 270, 42, 0},
    {MLE_SCRATCH, WC_MLE, "", MLS_BORDER, 0, 0, 40, 10, 0},
    {PB_OK, WC_BUTTON, "~OK", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 23, 1, 40, 14, 0},
};
// A centred entry field, and an MLE that takes Tab (no border: the whole rectangle is text).
const DLGITEM centredItems[] = {
    {DIALOG, WC_FRAME, "Fields", WS_VISIBLE | FS_DLGBORDER, 0, 0, 340, 128,
     FCF_TITLEBAR | FCF_SYSMENU},
    {EF, WC_ENTRYFIELD, "", EF_STYLE | WS_GROUP | ES_CENTER, 26, 64, 120, 8, 0},
    {MLE, WC_MLE, "", WS_VISIBLE | WS_TABSTOP | WS_GROUP, 24, 17, 100, 20, 0},
    {MLE_SCRATCH, WC_MLE, "", MLS_BORDER, 0, 0, 40, 10, 0},
    {PB_OK, WC_BUTTON, "~OK", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 23, 1, 40, 14, 0},
};
// Both read-only: every edit is refused.
const DLGITEM readOnlyItems[] = {
    {DIALOG, WC_FRAME, "Fields", WS_VISIBLE | FS_DLGBORDER, 0, 0, 340, 128,
     FCF_TITLEBAR | FCF_SYSMENU},
    {EF, WC_ENTRYFIELD, "", EF_STYLE | WS_GROUP | ES_READONLY, 26, 64, 266, 8, 0},
    {MLE, WC_MLE, "", MLE_STYLE | WS_GROUP | MLS_READONLY, 24, 17, 270, 42, 0},
    {MLE_SCRATCH, WC_MLE, "", MLS_BORDER, 0, 0, 40, 10, 0},
    {PB_OK, WC_BUTTON, "~OK", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 23, 1, 40, 14, 0},
};
// A word-wrapping MLE (no horizontal scrolling) beside a narrow entry field.
const DLGITEM wrappingItems[] = {
    {DIALOG, WC_FRAME, "Fields", WS_VISIBLE | FS_DLGBORDER, 0, 0, 340, 128,
     FCF_TITLEBAR | FCF_SYSMENU},
    {EF, WC_ENTRYFIELD, "", EF_STYLE | WS_GROUP, 26, 64, 40, 8, 0},
    {MLE, WC_MLE, "",
     WS_VISIBLE | WS_TABSTOP | WS_GROUP | MLS_BORDER | MLS_VSCROLL | MLS_IGNORETAB | MLS_WORDWRAP,
     24, 17, 120, 42, 0},
    {MLE_SCRATCH, WC_MLE, "", MLS_BORDER, 0, 0, 40, 10, 0},
    {PB_OK, WC_BUTTON, "~OK", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 23, 1, 40, 14, 0},
};
const DLGTEMPLATE templates[] = {
    {DIALOG, 437, plainItems, std::size(plainItems)},
    {DIALOG + 1, 437, centredItems, std::size(centredItems)},
    {DIALOG + 2, 437, readOnlyItems, std::size(readOnlyItems)},
    {DIALOG + 3, 437, wrappingItems, std::size(wrappingItems)},
};

// The limits the program sets (area 79, File 259, Repl 255, Desc 1023; MLE 2047) first.
constexpr std::size_t EF_LIMITS[] = {79, 259, 255, 1023, 0,  1,   2,   3,
                                     5,  8,   32,  64,   66, 100, 260, 1024};
// A negative limit is no limit at all; a header choice of 15 sets none (the default, 65535).
constexpr long MLE_LIMITS[] = {2047, 0,    1,    2,    3,    10, 80, 200,
                               500,  1000, 2046, 2048, 4000, -1, -2, 65535};
constexpr std::size_t MAX_OPS =
    400;  // each step presents the screen: longer inputs only run slower
constexpr std::size_t MAX_TEXT = 4096;

[[noreturn]] void fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "controls_fuzz: check failed: %s %s\n", what, detail.c_str());
  std::fflush(stderr);
  __builtin_trap();
}

// A check of the run: CHECK(condition, what[, detail]). The detail, which may format whole
// texts, is worked out only when the check fails, so that checking costs the run little.
#define CHECK(ok, ...)   \
  do {                   \
    if (!(ok)) {         \
      fail(__VA_ARGS__); \
    }                    \
  } while (false)

std::string show(std::string_view bytes) {
  std::string out;
  for (const char ch : bytes.substr(0, 200)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return "[" + out + (bytes.size() > 200 ? "...]" : "]") + " (" + std::to_string(bytes.size()) +
         " bytes)";
}

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  std::uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t u16() {
    const std::uint16_t lo = u8();
    return static_cast<std::uint16_t>(lo | (u8() << 8));
  }
  // A length (u16, at most `most`) and that many bytes.
  std::string bytes(std::size_t most) {
    const std::size_t n = std::min<std::size_t>(u16(), most);
    std::string out;
    while (out.size() < n && !done()) {
      out += static_cast<char>(u8());
    }
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// ---- What the fields are asked for ----------------------------------------------------------

MRESULT send(HWND hwnd, ULONG msg, MPARAM mp1 = MPVOID, MPARAM mp2 = MPVOID) {
  return WinSendMsg(hwnd, msg, mp1, mp2);
}
ULONG sendLong(HWND hwnd, ULONG msg, MPARAM mp1 = MPVOID, MPARAM mp2 = MPVOID) {
  return LONGFROMMR(send(hwnd, msg, mp1, mp2));
}

// The text through WinQueryWindowText with a buffer of exactly the size it needs, checked
// against the length the window reports; a shorter buffer gets a cut, NUL-ended text.
std::string windowText(HWND hwnd, const char* name) {
  const LONG length = WinQueryWindowTextLength(hwnd);
  CHECK(length >= 0, name, "negative text length");
  const auto n = static_cast<std::size_t>(length);
  // Buffers kept from one query to the next (texts are asked for several times per step).
  static std::vector<char> buffer;
  static std::vector<char> cut;
  buffer.assign(n + 1, 'X');
  const LONG got = WinQueryWindowText(hwnd, static_cast<LONG>(n + 1), buffer.data());
  CHECK(got == length, name, "WinQueryWindowText count differs from the text length");
  CHECK(buffer[n] == '\0', name, "WinQueryWindowText leaves no NUL after the text");
  std::string text(buffer.data(), n);
  CHECK(std::memchr(buffer.data(), 0, n) == nullptr, name, "a NUL inside the text " + show(text));
  if (n > 0) {
    const std::size_t shortSize = n / 2 + 1;
    cut.assign(shortSize, 'X');
    const LONG part = WinQueryWindowText(hwnd, static_cast<LONG>(shortSize), cut.data());
    CHECK(part == static_cast<LONG>(shortSize - 1), name, "a cut text has the wrong count");
    CHECK(cut[shortSize - 1] == '\0' && std::string_view(cut.data(), shortSize - 1) ==
                                            std::string_view(text).substr(0, shortSize - 1),
          name, "a cut text is not the text's start with its NUL");
  }
  return text;
}

std::string exportedForm(std::string_view text, ULONG format) {
  if (format == MLFIE_NOTRANS) {
    return std::string(text);
  }
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += '\r';
    }
    out += c;
  }
  return out;
}

// The whole text through MLM_EXPORT in pieces of `chunk` bytes (a buffer of exactly that size).
std::string exportAll(HWND mle, std::size_t chunk, std::size_t length) {
  std::vector<char> buffer(chunk);
  send(mle, MLM_SETIMPORTEXPORT, MPFROMP(buffer.data()), MPFROMLONG(chunk));
  std::string out;
  IPT point = 0;
  for (std::size_t round = 0; round <= length + 1; ++round) {
    ULONG count = static_cast<ULONG>(chunk);
    const IPT before = point;
    const ULONG n = sendLong(mle, MLM_EXPORT, MPFROMP(&point), MPFROMP(&count));
    CHECK(n <= chunk, "MLM_EXPORT", "wrote more than the buffer holds");
    CHECK(count == chunk - n, "MLM_EXPORT", "the count given back is not count - written");
    CHECK(point >= before, "MLM_EXPORT", "the insertion point went back");
    out.append(buffer.data(), n);
    if (n == 0) {
      break;
    }
  }
  send(mle, MLM_SETIMPORTEXPORT, MPVOID, MPVOID);
  CHECK(static_cast<std::size_t>(point) == length, "MLM_EXPORT",
        "the export did not reach the text's end: point " + std::to_string(point) + " of " +
            std::to_string(length));
  return out;
}

// ---- The run ------------------------------------------------------------------------------

struct Snapshot {
  std::string ef;
  std::string mle;
  ULONG format = MLFIE_CFTEXT;
  HWND focus = 0;
  int bells = 0;
};

// What the step before a check was, for the checks that depend on it: bits of these.
using Step = unsigned;
constexpr Step MESSAGE = 1;    // the program's own message (checked where it is sent)
constexpr Step NO_EDIT = 2;    // input that never edits: movement, Insert, clicks, the wheel,
                               // resizes, Escape, Alt letters
constexpr Step TYPED = 4;      // a typed character without modifiers
constexpr Step HANDLED = 8;    // input the focused field handles itself, whatever it holds
constexpr Step DROPPED = 16;   // a paste holding characters the focused field cannot hold
constexpr Step RELEASED = 32;  // a resize that makes room for the dialog, which then takes the
                               // keys held while it was too small: any of them may have acted

class Run {
 public:
  Run(term::ScriptedDisplay& display, HWND dialog, std::size_t efLimit, std::size_t mleLimit,
      ULONG format)
      : display_(display),
        dialog_(dialog),
        ef_(WinWindowFromID(dialog, EF)),
        mle_(WinWindowFromID(dialog, MLE)),
        scratch_(WinWindowFromID(dialog, MLE_SCRATCH)),
        efLimit_(efLimit),
        mleLimit_(mleLimit),
        format_(format) {}

  HWND ef() const { return ef_; }
  HWND mle() const { return mle_; }
  std::size_t& efLimit() { return efLimit_; }
  // The entry field holds names (PP_FILENAMES): UTF-8 on the scripted display's UTF-8 terminal.
  void setNames(bool names) { names_ = names; }
  bool names() const { return names_; }
  std::size_t& mleLimit() { return mleLimit_; }
  ULONG& format() { return format_; }
  void noteResize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
  }
  // Whether the desktop is large enough for the dialog to show and take input.
  bool fits() const { return columns_ >= pm::detail::MIN_COLUMNS && rows_ >= pm::detail::MIN_ROWS; }

  // Every invariant, then the snapshot for the next step.
  void checkAll(Step step) {
    const std::string efText = checkEntryField();
    const std::string mleText = checkMle();
    const HWND focus = WinQueryFocus(HWND_DESKTOP);
    const int bells = display_.bells();
    if (havePrevious_ && (step & (MESSAGE | RELEASED)) == 0) {
      // Keys, pastes and clicks reach the focused window only.
      if (previous_.focus != mle_) {
        CHECK(mleText == previous_.mle, "MLE", "changed without the focus");
      }
      if (previous_.focus != ef_) {
        CHECK(efText == previous_.ef, "entry field", "changed without the focus");
      }
      if ((step & NO_EDIT) != 0) {
        CHECK(efText == previous_.ef && mleText == previous_.mle, "no edit",
              "a text changed by movement, a click, the wheel or a resize");
      }
      if ((step & TYPED) != 0 && bells > previous_.bells) {
        CHECK(efText == previous_.ef && mleText == previous_.mle, "typed",
              "a refused character changed a text");
      }
      // A desktop too small for the dialog takes no input at all.
      if ((step & DROPPED) != 0 && (previous_.focus == ef_ || previous_.focus == mle_) &&
          columns_ >= pm::detail::MIN_COLUMNS && rows_ >= pm::detail::MIN_ROWS) {
        CHECK(bells > previous_.bells, "paste", "characters dropped without the alarm");
      }
      if ((step & HANDLED) != 0 && (previous_.focus == ef_ || previous_.focus == mle_) &&
          focus == previous_.focus && columns_ >= pm::detail::MIN_COLUMNS &&
          rows_ >= pm::detail::MIN_ROWS) {
        CHECK(display_.caretRow() >= 0, "caret", "not shown after a key the field handled");
      }
    }
    checkCaret(focus);
    checkScreen();
    checkShownLine(efText);
    previous_ = Snapshot{efText, mleText, format_, focus, bells};
    havePrevious_ = true;
  }

  const Snapshot& previous() const { return previous_; }

 private:
  std::string checkEntryField() {
    const std::string text = windowText(ef_, "entry field");
    CHECK(text.size() <= efLimit_, "entry field",
          "text longer than its limit " + std::to_string(efLimit_) + ": " + show(text));
    char viaDialog[MAX_TEXT * 2];
    WinQueryDlgItemText(dialog_, EF, sizeof viaDialog, viaDialog);
    CHECK(text == viaDialog, "entry field", "WinQueryDlgItemText differs");
    const ULONG sel = sendLong(ef_, EM_QUERYSEL);
    const std::size_t lo = sel & 0xFFFFu;
    const std::size_t hi = sel >> 16;
    CHECK(lo <= hi && hi <= text.size(), "entry field",
          "selection " + std::to_string(lo) + ".." + std::to_string(hi) + " outside " + show(text));
    const ULONG first = sendLong(ef_, EM_QUERYFIRSTCHAR);
    CHECK(first <= text.size(), "entry field", "first character beyond the text");
    return text;
  }

  std::string checkMle() {
    const std::size_t length = sendLong(mle_, MLM_QUERYTEXTLENGTH);
    const ULONG limit = sendLong(mle_, MLM_QUERYTEXTLIMIT);
    CHECK(limit == std::min<std::size_t>(mleLimit_, 0x7FFFFFFF), "MLE", "the limit changed");
    CHECK(length <= mleLimit_, "MLE", "text longer than its limit " + std::to_string(mleLimit_));
    const std::string text = windowText(mle_, "MLE");
    CHECK(text.size() == length, "MLE", "MLM_QUERYTEXTLENGTH differs from the window text");
    const ULONG lo = sendLong(mle_, MLM_QUERYSEL, MPFROMSHORT(1));
    const ULONG hi = sendLong(mle_, MLM_QUERYSEL, MPFROMSHORT(2));
    const ULONG anchor = sendLong(mle_, MLM_QUERYSEL, MPFROMSHORT(3));
    const ULONG cursor = sendLong(mle_, MLM_QUERYSEL, MPFROMSHORT(4));
    CHECK(lo <= hi && hi <= length, "MLE", "selection outside the text");
    CHECK(std::min(anchor, cursor) == lo && std::max(anchor, cursor) == hi, "MLE",
          "anchor and cursor are not the selection's ends");

    // What an export gives follows from the text and the format alone: it is checked again
    // once either changed.
    if (havePrevious_ && text == previous_.mle && format_ == previous_.format) {
      return text;
    }
    // The program's way (dialog 100): one export into a buffer of the limit's size gives the
    // whole text in the format without translation; here the buffer is exactly the text.
    if (format_ == MLFIE_NOTRANS) {
      std::vector<char> buffer(length);
      send(mle_, MLM_SETIMPORTEXPORT, MPFROMP(buffer.data()), MPFROMLONG(length));
      IPT point = 0;
      ULONG count = static_cast<ULONG>(length);
      const ULONG n = sendLong(mle_, MLM_EXPORT, MPFROMP(&point), MPFROMP(&count));
      send(mle_, MLM_SETIMPORTEXPORT, MPVOID, MPVOID);
      CHECK(n == length && count == 0 && static_cast<std::size_t>(point) == length, "MLE",
            "one export does not give the whole text: " + std::to_string(n) + " of " +
                std::to_string(length));
      CHECK(std::string_view(buffer.data(), n) == text, "MLE", "export differs from the text");
    }
    // In pieces (two bytes at least: a line end of the translating formats is never split).
    const std::size_t chunk = std::max<std::size_t>(2, (length % 7) * 37 + 1);
    const std::string exported = exportAll(mle_, chunk, length);
    CHECK(exported == exportedForm(text, format_), "MLE",
          "export in pieces " + show(exported) + " is not the text " + show(text));
    checkRoundTrip(exported, text);
    return text;
  }

  // What was exported, imported into an empty field of the same format, is the text again.
  // In the translating formats a carriage return of the text's own reads as a line end, so
  // there the text must hold none.
  void checkRoundTrip(const std::string& exported, const std::string& text) {
    if (format_ != MLFIE_NOTRANS && text.find('\r') != std::string::npos) {
      return;
    }
    send(scratch_, MLM_DELETE, MPFROMLONG(0), MPFROMLONG(0x7FFFFFFF));
    send(scratch_, MLM_SETTEXTLIMIT, MPFROMLONG(0xFFFFFFFFu));
    send(scratch_, MLM_FORMAT, MPFROMSHORT(format_));
    std::vector<char> buffer(exported.begin(), exported.end());
    buffer.push_back('\0');
    send(scratch_, MLM_SETIMPORTEXPORT, MPFROMP(buffer.data()), MPFROMLONG(buffer.size()));
    IPT point = 0;
    const ULONG taken =
        sendLong(scratch_, MLM_IMPORT, MPFROMP(&point), MPFROMLONG(exported.size()));
    send(scratch_, MLM_SETIMPORTEXPORT, MPVOID, MPVOID);
    CHECK(taken == exported.size(), "MLE round trip", "the import did not take every byte");
    CHECK(static_cast<std::size_t>(point) == text.size(), "MLE round trip",
          "the insertion point is not after the text");
    std::string again;
    again.resize(static_cast<std::size_t>(WinQueryWindowTextLength(scratch_)));
    std::vector<char> out(again.size() + 1);
    WinQueryWindowText(scratch_, static_cast<LONG>(out.size()), out.data());
    CHECK(std::string(out.data(), again.size()) == text, "MLE round trip",
          "import of the export " + show(out.data()) + " is not the text " + show(text));
  }

  void checkCaret(HWND focus) {
    const int row = display_.caretRow();
    const int column = display_.caretColumn();
    if (row < 0 || column < 0 || (focus != ef_ && focus != mle_)) {
      return;  // hidden, or the caret of another control (a button shows one too)
    }
    const pm::detail::CellRect r = pm::detail::screenRect(focus);
    CHECK(
        row >= r.row && row < r.row + r.rows && column >= r.column && column < r.column + r.columns,
        "caret", "outside the focused field");
  }

  // The entry field shows its text from the first character on, each byte as its glyph, and
  // blanks after the text's end (centred while the whole text fits).
  void checkShownLine(const std::string& text) const {
    if (columns_ < pm::detail::MIN_COLUMNS || rows_ < pm::detail::MIN_ROWS) {
      return;  // the notice is shown instead
    }
    pm::detail::CellRect r = pm::detail::screenRect(ef_);
    if (r.columns > 2) {  // the margin
      r.column += 1;
      r.columns -= 2;
    }
    const int row = r.row + (r.rows > 1 ? (r.rows - 1) / 2 : 0);
    const std::size_t first = sendLong(ef_, EM_QUERYFIRSTCHAR);
    if (names_) {
      checkShownNames(text, first, row, r);
      return;
    }
    int start = r.column;
    if (centred_ && first == 0 && static_cast<int>(text.size()) < r.columns) {
      start += (r.columns - static_cast<int>(text.size())) / 2;
    }
    const term::Codepage& cp = term::Codepage::active();
    for (int column = r.column; column < r.column + r.columns; ++column) {
      const std::size_t at = first + static_cast<std::size_t>(column - start);
      const char32_t expected = column >= start && at < text.size()
                                    ? cp.toUnicode(static_cast<unsigned char>(text[at]))
                                    : U' ';
      const char32_t shown = display_.grid().at(row, column).ch;
      CHECK(shown == expected, "entry field",
            "cell " + std::to_string(column - r.column) + " shows U+" +
                std::to_string(static_cast<unsigned long>(shown)) + " instead of U+" +
                std::to_string(static_cast<unsigned long>(expected)) + " of " + show(text) +
                " from " + std::to_string(first));
    }
  }

  // A line of names from `first` on: each character in its cells (a wide one and its tail;
  // a blank where only one cell is left), a byte outside UTF-8 as its glyph marked as a
  // stand-in, blanks after the text.
  void checkShownNames(const std::string& text, std::size_t first, int row,
                       const pm::detail::CellRect& r) const {
    const term::Codepage& cp = term::Codepage::active();
    int start = r.column;
    if (centred_ && first == 0 && term::nameCells(text) < r.columns) {
      start += (r.columns - term::nameCells(text)) / 2;
    }
    const term::Grid& grid = display_.grid();
    auto expect = [&](int column, char32_t ch, bool standIn, const char* what) {
      const term::Cell& cell = grid.at(row, column);
      CHECK(cell.ch == ch && cell.standIn == standIn, "entry field of names",
            std::string(what) + " at cell " + std::to_string(column - r.column) + " of " +
                show(text) + " from " + std::to_string(first));
    };
    for (int column = r.column; column < start; ++column) {
      expect(column, U' ', false, "not blank before the centred text");
    }
    int column = start;
    std::size_t pos = std::min(first, text.size());
    while (pos < text.size() && column < r.column + r.columns) {
      const term::NameUnit unit = term::nameUnitAt(text, pos);
      pos += unit.bytes;
      if (unit.bytes == 1) {
        expect(column, cp.toUnicode(static_cast<unsigned char>(unit.ch)), unit.standAlone, "byte");
        ++column;
      } else if (unit.cells == 2 && column + 1 >= r.column + r.columns) {
        expect(column, U' ', false, "a wide character cut at the edge");
        ++column;
      } else if (unit.cells == 2) {
        expect(column, unit.ch, false, "wide character");
        expect(column + 1, term::WIDE_TAIL, false, "wide character's tail");
        column += 2;
      } else {
        expect(column, unit.ch, false, "character");
        ++column;
      }
    }
    for (; column < r.column + r.columns; ++column) {
      expect(column, U' ', false, "not blank after the text");
    }
  }

  // The cells the display changed since the last check (all of them at first).
  void checkScreen() {
    const term::Grid& grid = display_.grid();
    for (int row = 0; row < grid.rows(); ++row) {
      if (!grid.rowDamaged(row)) {
        continue;
      }
      for (int column = grid.damageFirst(row); column <= grid.damageLast(row); ++column) {
        const char32_t ch = grid.at(row, column).ch;
        CHECK(ch >= 0x20 && ch != 0x7F && !(ch >= 0x80 && ch < 0xA0), "screen",
              "a control character in a cell");
      }
    }
    display_.forgetChanges();
  }

  term::ScriptedDisplay& display_;
  HWND dialog_;
  HWND ef_;
  HWND mle_;
  HWND scratch_;
  std::size_t efLimit_;
  std::size_t mleLimit_;
  ULONG format_;
  bool centred_ = (pm::detail::findWindow(ef_)->style & ES_CENTER) != 0;
  bool names_ = false;
  int columns_ = 80;
  int rows_ = 24;
  Snapshot previous_;
  bool havePrevious_ = false;
};

// ---- Input decoding -----------------------------------------------------------------------

const char32_t OUTSIDE[] = {U'\u4E2D', U'\u20AC', U'\U0001F600', U'\uFFFD',
                            U'\0',     U'\u0080', U'\u0416',     U'\U0010FFFF'};

std::string utf8Of(char32_t ch) { return term::toUtf8(std::u32string_view(&ch, 1)); }

std::string glyphs(std::string_view bytes, bool lineEnds) {
  const term::Codepage& cp = term::Codepage::active();
  std::u32string text;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (lineEnds && (b == '\n' || b == '\r' || b == '\t')) {
      text += static_cast<char32_t>(b);
    } else {
      text += cp.toUnicode(b);
    }
  }
  return term::toUtf8(text);
}

// Text as the transfer buffer gives it to the field: the translating formats read CR LF and
// a lone CR as one line feed, a NUL ends it, at most `most` characters are taken.
std::string imported(std::string_view transfer, std::size_t count, std::size_t most, ULONG format,
                     std::size_t& consumed) {
  std::string out;
  const std::size_t n = std::min(count, transfer.size());
  consumed = 0;
  while (consumed < n && out.size() < most && transfer[consumed] != '\0') {
    const char c = transfer[consumed++];
    if (c == '\r' && format != MLFIE_NOTRANS) {
      if (consumed < n && transfer[consumed] == '\n') {
        ++consumed;
      }
      out += '\n';
    } else {
      out += c;
    }
  }
  return out;
}

std::string cString(std::string_view bytes) {
  return std::string(bytes.substr(0, bytes.find('\0')));
}

// The MLE's set text: CR LF pairs lose their CR, then the text is cut at the limit.
std::string mleSetForm(std::string_view text, std::size_t limit) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      out += text[i];
    }
  }
  out.resize(std::min(out.size(), limit));
  return out;
}

std::size_t mleLimitOf(long value) {
  return value < 0 ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(value);
}

void setMleLimit(Run& run, long value) {
  const std::size_t limit = mleLimitOf(value);
  const std::size_t length = sendLong(run.mle(), MLM_QUERYTEXTLENGTH);
  const ULONG ok = sendLong(run.mle(), MLM_SETTEXTLIMIT,
                            MPFROMLONG(static_cast<ULONG>(static_cast<LONG>(value))));
  // A limit below the text held is refused, so that nothing is lost.
  CHECK((ok != 0) == (limit >= length), "MLM_SETTEXTLIMIT", "accepted a limit below the text");
  if (ok != 0) {
    run.mleLimit() = limit;
  }
}

void setEfLimit(Run& run, std::size_t limit) {
  send(run.ef(), EM_SETTEXTLIMIT, MPFROMSHORT(limit));
  run.efLimit() = limit;
}

// Decodes the operations one at a time while the dialog runs: each is queued with the check
// after it, and that check decodes the next, so that a click is aimed at the field where it
// lies at that moment (after resizes).
class Driver {
 public:
  Driver(Reader& in, term::ScriptedDisplay& display, Run& run, HWND dialog)
      : in_(in), display_(display), run_(run), dialog_(dialog) {}

  void next() {
    if (ops_ == MAX_OPS || in_.done()) {
      display_.then([dialog = dialog_] { WinDismissDlg(dialog, DID_OK); });
      display_.key(term::Key::F12);  // the loop wakes once more and sees the dialog dismissed
      return;
    }
    ++ops_;
    queueOperation();
  }

 private:
  void afterEvent(Step step) {
    display_.then([this, step] {
      run_.checkAll(step);
      next();
    });
  }
  // The program's message is sent now (from a step of the script); a key that nothing takes
  // follows, so that the screen is presented before the check.
  void message(const std::function<void()>& body) {
    body();
    display_.key(term::Key::F12);
    afterEvent(MESSAGE);
  }
  void queueOperation();

  Reader& in_;
  term::ScriptedDisplay& display_;
  Run& run_;
  HWND dialog_;
  std::size_t ops_ = 0;
};

void Driver::queueOperation() {
  Reader& in = in_;
  term::ScriptedDisplay& display = display_;
  Run& run = run_;
  const HWND dialog = dialog_;
  const std::uint8_t op = in.u8();
  switch (op % 20) {
    case 0: {  // a typed code-page character
      display.type(utf8Of(term::Codepage::active().toUnicode(in.u8())));
      afterEvent(TYPED | HANDLED);
      break;
    }
    case 1: {  // a printable ASCII character (most of what operators type)
      display.type(std::string(1, static_cast<char>(0x20 + in.u8() % 0x5F)));
      afterEvent(TYPED | HANDLED);
      break;
    }
    case 2: {  // a character the code page has no form for
      display.type(utf8Of(OUTSIDE[in.u8() % std::size(OUTSIDE)]));
      afterEvent(TYPED | HANDLED);
      break;
    }
    case 3:
    case 4: {  // movement, with Shift, Ctrl or Alt
      static const term::Key keys[] = {term::Key::Left,   term::Key::Right,   term::Key::Home,
                                       term::Key::End,    term::Key::Up,      term::Key::Down,
                                       term::Key::PageUp, term::Key::PageDown};
      const std::uint8_t b = in.u8();
      const term::Key key = keys[b % std::size(keys)];
      const auto mods = static_cast<std::uint8_t>((b >> 3) & 7);
      display.key(key, mods);
      const bool fieldKey = key == term::Key::Left || key == term::Key::Right ||
                            key == term::Key::Home || key == term::Key::End;
      afterEvent((mods & term::MOD_ALT) == 0 && fieldKey ? NO_EDIT | HANDLED : NO_EDIT);
      break;
    }
    case 5: {  // the editing keys
      static const term::Key keys[] = {term::Key::Backspace, term::Key::Delete, term::Key::Insert,
                                       term::Key::Backspace, term::Key::Delete};
      const term::Key key = keys[in.u8() % std::size(keys)];
      display.key(key);
      afterEvent(key == term::Key::Insert ? NO_EDIT | HANDLED : HANDLED);
      break;
    }
    case 6: {  // Enter, Tab, BackTab, Escape, an Alt letter
      const std::uint8_t b = in.u8();
      switch (b % 5) {
        case 0:
          display.key(term::Key::Enter);
          break;
        case 1:
          display.key(term::Key::Tab);
          break;
        case 2:
          display.key(term::Key::BackTab);
          break;
        case 3:
          display.key(term::Key::Escape);
          break;
        default:
          display.alt(static_cast<char32_t>(U'a' + (b >> 3) % 26));
          break;
      }
      afterEvent(b % 5 >= 3 ? NO_EDIT : 0);
      break;
    }
    case 7: {  // a paste: code-page glyphs, with or without line ends, maybe one outsider
      const std::uint8_t flags = in.u8();
      std::string text = glyphs(in.bytes(MAX_TEXT), (flags & 1) != 0);
      if ((flags & 2) != 0) {
        text.insert(text.size() / 2, utf8Of(OUTSIDE[(flags >> 2) % std::size(OUTSIDE)]));
      }
      display.paste(text);
      // A character the text cannot hold (none in the code page, or byte 0; in a field of
      // names a control or what the terminal could not read) is dropped before the paste
      // reaches the field, with the alarm; the rest the focused field takes itself.
      const bool names = run_.names() && WinQueryFocus(HWND_DESKTOP) == run_.ef();
      bool dropped = false;
      for (const char32_t ch : term::fromUtf8(text)) {
        const bool lineEnd = ch == U'\n' || ch == U'\r' || ch == U'\t';
        dropped = dropped || (!lineEnd && (names ? ch == 0 || term::isControl(ch) ||
                                                       ch == term::REPLACEMENT_CHARACTER
                                                 : term::Codepage::active().fromUnicode(ch) <= 0));
      }
      afterEvent(dropped ? HANDLED | DROPPED : HANDLED);
      break;
    }
    case 8: {  // EM_SETSEL
      const std::uint16_t a = in.u16();
      const std::uint16_t b = in.u16();
      message([&run, a, b] {
        const std::size_t length = run.previous().ef.size();
        send(run.ef(), EM_SETSEL, MPFROM2SHORT(a, b));
        const ULONG sel = sendLong(run.ef(), EM_QUERYSEL);
        const std::size_t x = std::min<std::size_t>(a, length);
        const std::size_t y = std::min<std::size_t>(b, length);
        CHECK((sel & 0xFFFFu) == std::min(x, y) && (sel >> 16) == std::max(x, y), "EM_SETSEL",
              "the selection is not the one set, kept inside the text");
      });
      break;
    }
    case 9: {  // EM_SETFIRSTCHAR
      const std::uint16_t first = in.u16();
      message([&run, first] {
        send(run.ef(), EM_SETFIRSTCHAR, MPFROMSHORT(first));
        CHECK(sendLong(run.ef(), EM_QUERYFIRSTCHAR) ==
                  std::min<std::size_t>(first, run.previous().ef.size()),
              "EM_SETFIRSTCHAR", "the first character is not the one set");
      });
      break;
    }
    case 10: {  // the entry field's text set (WM_SETWINDOWPARAMS)
      const std::string text = in.bytes(MAX_TEXT);
      message([&run, text] {
        WinSetWindowText(run.ef(), text.c_str());
        std::string expected = cString(text);
        expected.resize(std::min(expected.size(), run.efLimit()));
        CHECK(windowText(run.ef(), "entry field") == expected, "WinSetWindowText",
              "the entry field does not hold the text set, cut at its limit");
        CHECK(sendLong(run.ef(), EM_QUERYSEL) == 0, "WinSetWindowText",
              "the cursor is not at the start with nothing selected");
      });
      break;
    }
    case 11: {  // EM_SETTEXTLIMIT
      const std::uint8_t b = in.u8();
      const std::size_t limit = EF_LIMITS[b % std::size(EF_LIMITS)];
      message([&run, limit] {
        const std::string before = run.previous().ef;
        setEfLimit(run, limit);
        CHECK(windowText(run.ef(), "entry field") == before.substr(0, limit), "EM_SETTEXTLIMIT",
              "a lower limit does not cut the text at it");
      });
      break;
    }
    case 12: {  // EM_SETINSERTMODE
      const bool insert = (in.u8() & 1) != 0;
      message([&run, insert] { send(run.ef(), EM_SETINSERTMODE, MPFROMSHORT(insert ? 1 : 0)); });
      break;
    }
    case 13: {  // MLM_SETSEL
      const std::uint16_t a = in.u16();
      const std::uint16_t c = in.u16();
      message([&run, a, c] {
        const std::size_t length = run.previous().mle.size();
        send(run.mle(), MLM_SETSEL, MPFROMLONG(a), MPFROMLONG(c));
        CHECK(
            sendLong(run.mle(), MLM_QUERYSEL, MPFROMSHORT(3)) == std::min<std::size_t>(a, length) &&
                sendLong(run.mle(), MLM_QUERYSEL, MPFROMSHORT(4)) ==
                    std::min<std::size_t>(c, length),
            "MLM_SETSEL", "anchor and cursor are not the ones set, kept inside the text");
      });
      break;
    }
    case 14: {  // MLM_IMPORT at a point (negative: the cursor) of a count, from a buffer
      const std::uint8_t where = in.u8();
      const std::uint16_t rawPoint = in.u16();
      const std::uint16_t rawCount = in.u16();
      const std::string data = in.bytes(MAX_TEXT);
      message([&run, where, rawPoint, rawCount, data] {
        const std::string before = run.previous().mle;
        const auto cursor =
            static_cast<std::size_t>(sendLong(run.mle(), MLM_QUERYSEL, MPFROMSHORT(4)));
        IPT point = (where & 1) != 0 ? -1 : static_cast<IPT>(rawPoint);
        const std::size_t count = (where & 2) != 0 ? data.size() : rawCount;
        std::vector<char> buffer(data.begin(), data.end());
        send(run.mle(), MLM_SETIMPORTEXPORT, MPFROMP(buffer.empty() ? nullptr : buffer.data()),
             MPFROMLONG(buffer.size()));
        const ULONG taken = sendLong(run.mle(), MLM_IMPORT, MPFROMP(&point), MPFROMLONG(count));
        send(run.mle(), MLM_SETIMPORTEXPORT, MPVOID, MPVOID);
        const std::size_t at =
            (where & 1) != 0 ? cursor : std::min<std::size_t>(rawPoint, before.size());
        const std::size_t room =
            run.mleLimit() > before.size() ? run.mleLimit() - before.size() : 0;
        std::size_t consumed = 0;
        const std::string added = imported(data, count, room, run.format(), consumed);
        const std::string expected = before.substr(0, at) + added + before.substr(at);
        CHECK(taken == consumed, "MLM_IMPORT", "the count taken is not the bytes read");
        // Without a transfer buffer (an empty one has no address) nothing is imported and the
        // insertion point stays as given.
        const IPT pointAfter = buffer.empty() ? ((where & 1) != 0 ? -1 : static_cast<IPT>(rawPoint))
                                              : static_cast<IPT>(at + added.size());
        CHECK(point == pointAfter, "MLM_IMPORT",
              "the insertion point is not after the imported text");
        CHECK(windowText(run.mle(), "MLE") == expected, "MLM_IMPORT",
              "the text is not the old text with the import at its point: " + show(added));
      });
      break;
    }
    case 15: {  // MLM_DELETE
      const std::uint8_t how = in.u8();
      const std::uint16_t start = in.u16();
      const std::uint16_t count = in.u16();
      message([&run, how, start, count] {
        const std::string before = run.previous().mle;
        const LONG from = (how & 1) != 0 ? -static_cast<LONG>(start) : static_cast<LONG>(start);
        const ULONG n = (how & 2) != 0 ? 0x7FFFFFFFu : count;
        const ULONG gone =
            sendLong(run.mle(), MLM_DELETE, MPFROMLONG(static_cast<ULONG>(from)), MPFROMLONG(n));
        const std::size_t at =
            std::min<std::size_t>(from < 0 ? 0 : static_cast<std::size_t>(from), before.size());
        const std::size_t expectedGone = std::min<std::size_t>(n, before.size() - at);
        CHECK(gone == expectedGone, "MLM_DELETE", "the count deleted is wrong");
        CHECK(windowText(run.mle(), "MLE") == before.substr(0, at) + before.substr(at + gone),
              "MLM_DELETE", "the text is not the old text less the deleted part");
      });
      break;
    }
    case 16: {  // MLM_SETTEXTLIMIT, MLM_FORMAT
      const std::uint8_t b = in.u8();
      message([&run, b] {
        if ((b & 1) != 0) {
          const ULONG format = (b >> 1) % 4;
          const ULONG ok = sendLong(run.mle(), MLM_FORMAT, MPFROMSHORT(format));
          CHECK((ok != 0) == (format <= MLFIE_WINFMT), "MLM_FORMAT", "wrong answer");
          if (ok != 0) {
            run.format() = format;
          }
        } else {
          setMleLimit(run, MLE_LIMITS[(b >> 1) % std::size(MLE_LIMITS)]);
        }
      });
      break;
    }
    case 17: {  // the MLE's text set
      const std::string text = in.bytes(MAX_TEXT);
      message([&run, text] {
        WinSetWindowText(run.mle(), text.c_str());
        CHECK(windowText(run.mle(), "MLE") == mleSetForm(cString(text), run.mleLimit()),
              "WinSetWindowText", "the MLE does not hold the text set, cut at its limit");
      });
      break;
    }
    case 18: {  // the focus moved by the program
      const std::uint8_t b = in.u8();
      message([&run, b, dialog] {
        const HWND targets[] = {run.ef(), run.mle(), WinWindowFromID(dialog, PB_OK)};
        WinSetFocus(HWND_DESKTOP, targets[b % 3]);
      });
      break;
    }
    default: {  // the mouse near a field, or a resize
      const std::uint8_t b = in.u8();
      const std::uint8_t dr = in.u8();
      const std::uint8_t dc = in.u8();
      if ((b & 7) == 7) {
        static const int sizes[][2] = {{80, 24}, {120, 40}, {85, 30}, {100, 24},
                                       {60, 20}, {80, 25},  {81, 24}, {200, 60}};
        const int* size = sizes[(b >> 3) % std::size(sizes)];
        const bool wasTooSmall = !run.fits();
        display.resize(size[0], size[1]);
        run.noteResize(size[0], size[1]);
        // Keys typed while the desktop was too small were held, and a resize that makes room
        // hands them to the dialog: only that resize may edit a text or move the focus.
        afterEvent(wasTooSmall && run.fits() ? RELEASED : NO_EDIT);
        break;
      }
      const pm::detail::CellRect r = pm::detail::screenRect((b & 1) != 0 ? run.mle() : run.ef());
      const int row = r.row + dr % (r.rows + 2) - 1;
      const int column = r.column + dc % (r.columns + 4) - 2;
      if ((b & 2) != 0) {
        display.wheel(row, column, (b & 4) != 0);
      } else {
        display.click(row, column);
      }
      afterEvent(NO_EDIT);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const std::uint8_t variant = in.u8();
  const std::uint8_t efChoice = in.u8();
  const std::uint8_t mleChoice = in.u8();
  const DLGTEMPLATE& dialogTemplate = templates[variant % std::size(templates)];

  term::ScriptedDisplay display(80, 24);
  display.setExhaustedHandler([] {});
  pm::useDisplay(&display);
  const HAB hab = WinInitialize(0);
  const HMQ hmq = WinCreateMsgQueue(hab, 0);
  for (const DLGTEMPLATE& t : templates) {
    pm::addModuleDialog(t);
  }
  const auto proc = [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    // Only the run's own end dismisses the dialog: OK, Cancel and Close are kept.
    if (msg == WM_COMMAND || msg == WM_CLOSE) {
      return nullptr;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
  };
  const HWND dialog = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, proc, 0, dialogTemplate.id, nullptr);
  CHECK(dialog != 0, "setup", "the dialog was not made");

  const std::size_t efLimit = EF_LIMITS[efChoice % std::size(EF_LIMITS)];
  const ULONG format = (mleChoice >> 4) % 3;
  Run run(display, dialog, 32, 65535, MLFIE_CFTEXT);
  if ((efChoice & 0x80) != 0) {
    unsigned char names = 1;
    WinSetPresParam(run.ef(), PP_FILENAMES, sizeof names, &names);
    run.setNames(true);
  }
  setEfLimit(run, efLimit);
  if ((mleChoice & 15) != 15) {
    setMleLimit(run, MLE_LIMITS[mleChoice % 16]);
  }
  send(run.mle(), MLM_FORMAT, MPFROMSHORT(format));
  run.format() = format;

  // The initial texts: as the program sets them (the entry field's text, the MLE's import
  // from the request's buffer, text length + 1 in size).
  const std::string efStart = in.bytes(MAX_TEXT);
  WinSetWindowText(run.ef(), efStart.c_str());
  std::string mleStart = in.bytes(MAX_TEXT);
  mleStart = cString(mleStart);
  std::vector<char> transfer(mleStart.begin(), mleStart.end());
  transfer.push_back('\0');
  send(run.mle(), MLM_SETIMPORTEXPORT, MPFROMP(transfer.data()), MPFROMLONG(transfer.size()));
  IPT point = 0;
  send(run.mle(), MLM_IMPORT, MPFROMP(&point), MPFROMLONG(mleStart.size()));
  send(run.mle(), MLM_SETIMPORTEXPORT, MPVOID, MPVOID);

  Driver driver(in, display, run, dialog);
  display.then([&run, &driver] {
    run.checkAll(MESSAGE);
    driver.next();
  });
  WinProcessDlg(dialog);

  WinDestroyWindow(dialog);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  pm::useDisplay(nullptr);
  pm::clearModuleDialogs();
  pm::journal().clear();
  return 0;
}
