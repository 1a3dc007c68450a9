// The key line on the terminal's bottom row: the keys that act where the focus is, gathered
// from what the windows report (the keys the focus control takes and its focus hint, the
// mnemonics and key hints of the window in front, what Esc and the close key do there), or the
// notice that Velmo is waiting for the processor. No window draws it; it is never covered by one.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/ascii_case.h"
#include "platform/pm/messages.h"
#include "platform/pm/paint.h"
#include "platform/pm/screen.h"
#include "platform/term/codepage.h"

namespace pm::detail {
namespace {

// Which entries stay when the line is too short: the lower the number, the longer it stays.
enum Priority : int {
  KEEP_MNEMONICS = 0,  // what only the line tells: keys of controls that Tab never reaches
  KEEP_FOCUS = 1,
  KEEP_ESCAPE = 2,
  KEEP_TAB = 3,
  KEEP_CLOSE = 4,
  KEEP_UNHINTED = 5,  // mnemonics a window gave no words for, beside others it did
};

struct Entry {
  std::u32string key;
  std::u32string words;
  int priority = KEEP_MNEMONICS;
  bool marked = false;  // "Alt+" and marked letters: the letters drawn as on the buttons
  int width() const {
    return static_cast<int>(key.size() + words.size() + (key.empty() || words.empty() ? 0 : 1));
  }
  bool operator==(const Entry&) const = default;
};

constexpr int GAP = 2;  // blanks between entries
constexpr int INDENT = 1;

std::u32string fromCodepage(std::string_view bytes) {
  const term::Codepage& cp = term::Codepage::active();
  std::u32string out;
  for (char b : bytes) {
    out.push_back(cp.toUnicode(static_cast<unsigned char>(b)));
  }
  return out;
}

// A presentation parameter's text, up to its NUL; empty when the window has none. The view
// lasts until the parameter is set again or the window is destroyed.
std::string_view presText(HWND hwnd, ULONG id) {
  const Window* w = findWindow(hwnd);
  if (w == nullptr) {
    return {};
  }
  const auto it = w->presParams.find(id);
  if (it == w->presParams.end()) {
    return {};
  }
  const std::string_view text(reinterpret_cast<const char*>(it->second.data()), it->second.size());
  return text.substr(0, text.find('\0'));
}

// A control text as its words: the "~" markers out, a label's closing colon dropped.
std::string plainText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    out.push_back(static_cast<char>(readMarkedChar(text, i).byte));
  }
  while (!out.empty() && (out.back() == ':' || out.back() == ' ')) {
    out.pop_back();
  }
  return out;
}

// The control itself is visible and it is enabled (its dialog's visibility is the front
// window's, which the line asks once).
bool visibleAndEnabled(HWND hwnd) {
  const Window* w = findWindow(hwnd);
  return w != nullptr && (w->style & WS_VISIBLE) != 0 && isEnabled(hwnd);
}

// Controls whose marked letter answers Alt+letter: labels and buttons (a field's text is
// what the operator typed).
bool carriesMnemonic(HWND hwnd) { return (needsOf(hwnd) & NEEDS_MNEMONIC) != 0; }

void addFocusHint(std::vector<Entry>& entries, std::string_view hint) {
  std::size_t start = 0;
  while (start <= hint.size()) {
    const std::size_t end = std::min(hint.find('\n', start), hint.size());
    const std::string_view item = hint.substr(start, end - start);
    if (!item.empty()) {
      const std::size_t blank = item.find(' ');
      entries.push_back(Entry{
          fromCodepage(item.substr(0, blank)),
          blank == std::string::npos ? U"" : fromCodepage(item.substr(blank + 1)), KEEP_FOCUS});
    }
    start = end + 1;
  }
}

// The keys the focus control takes itself: those of its kind, then its own focus hint, whose
// entries replace a default entry for the same key.
void addFocusKeys(std::vector<Entry>& entries, HWND focus, const Window& front, bool unicode) {
  const Window* f = findWindow(focus);
  if (f == nullptr) {
    return;
  }
  const std::size_t first = entries.size();
  const std::u32string upDown = unicode ? U"\u2191\u2193" : U"Up/Down";
  const ULONG needs = needsOf(focus);
  if ((needs & NEEDS_LIST_KEY) != 0) {
    entries.push_back(Entry{unicode ? U"Alt+\u2193" : U"Alt+Down", U"list", KEEP_FOCUS});
  } else if ((needs & NEEDS_ROW_KEYS) != 0) {
    entries.push_back(Entry{upDown, U"move", KEEP_FOCUS});
    entries.push_back(Entry{U"Enter", U"take", KEEP_FOCUS});
  } else if ((needs & NEEDS_LINE_KEY) != 0) {
    entries.push_back(Entry{U"Enter", U"new line", KEEP_FOCUS});
  } else if ((needs & NEEDS_ENTER_KEY) != 0) {
    // Enter in a field presses the dialog's default button, where it has one.
    for (HWND child : front.children) {
      const Window* c = findWindow(child);
      if (c != nullptr && (dialogCode(child) & DLGC_DEFAULT) != 0 && visibleAndEnabled(child)) {
        entries.push_back(Entry{U"Enter", fromCodepage(plainText(c->text)), KEEP_FOCUS});
        break;
      }
    }
  } else if ((needs & NEEDS_BUTTON_KEYS) != 0) {
    const ULONG code = dialogCode(focus);
    if ((code & DLGC_RADIOBUTTON) != 0) {
      entries.push_back(Entry{U"Space", U"check", KEEP_FOCUS});
    } else if ((code & DLGC_CHECKBOX) != 0) {
      entries.push_back(Entry{U"Space", U"switch", KEEP_FOCUS});
    } else {
      entries.push_back(Entry{U"Enter", U"press", KEEP_FOCUS});
    }
  }
  std::vector<Entry> hinted;
  addFocusHint(hinted, presText(focus, PP_FOCUSHINT));
  for (Entry& h : hinted) {
    const auto same = std::find_if(entries.begin() + static_cast<std::ptrdiff_t>(first),
                                   entries.end(), [&h](const Entry& e) { return e.key == h.key; });
    if (same != entries.end()) {
      same->words = h.words;
    } else {
      entries.push_back(h);
    }
  }
}

// Alt+letter entries of the window's controls, in template order; neighbours with the same
// words share one entry.
void addMnemonics(std::vector<Entry>& entries, const Window& window) {
  struct Found {
    unsigned char letter;
    std::string words;
    int priority;
  };
  std::vector<Found> found;
  bool hinted = false;
  for (HWND child : window.children) {
    const Window* c = findWindow(child);
    if (c != nullptr && !presText(child, PP_KEYHINT).empty() && carriesMnemonic(child)) {
      hinted = true;
    }
  }
  for (HWND child : window.children) {
    const Window* c = findWindow(child);
    if (c == nullptr || !carriesMnemonic(child) || !visibleAndEnabled(child)) {
      continue;
    }
    const unsigned char letter = mnemonicOf(c->text);
    if (letter == 0 || letter == ' ') {
      continue;
    }
    std::string words(presText(child, PP_KEYHINT));
    int priority = KEEP_MNEMONICS;
    if (words.empty()) {
      words = plainText(c->text);
      priority = hinted ? KEEP_UNHINTED : KEEP_MNEMONICS;
    }
    found.push_back(
        Found{static_cast<unsigned char>(upperAscii(static_cast<char>(letter))), words, priority});
  }
  for (std::size_t i = 0; i < found.size();) {
    std::string key = "Alt+";
    key.push_back(static_cast<char>(found[i].letter));
    std::size_t j = i + 1;
    while (j < found.size() && found[j].words == found[i].words) {
      key.push_back('/');
      key.push_back(static_cast<char>(found[j].letter));
      ++j;
    }
    entries.push_back(
        Entry{fromCodepage(key), fromCodepage(found[i].words), found[i].priority, true});
    i = j;
  }
}

int tabStops(const Window& window) {
  int n = 0;
  for (HWND child : window.children) {
    const Window* c = findWindow(child);
    if (c != nullptr && (c->style & WS_TABSTOP) != 0 && visibleAndEnabled(child)) {
      ++n;
    }
  }
  return n;
}

std::string escapeWords(HWND frame, const Window& window) {
  std::string words(presText(frame, PP_KEYHINT));
  if (!words.empty()) {
    return words;
  }
  for (HWND child : window.children) {
    const Window* c = findWindow(child);
    if (c != nullptr && c->id == DID_CANCEL && (dialogCode(child) & DLGC_BUTTON) != 0) {
      words = plainText(c->text);
      for (char& ch : words) {
        ch = lowerAscii(ch);
      }
      return words;
    }
  }
  return "cancel";
}

// The window whose keys the line shows: the innermost modal window, or the one holding the
// focus; 0 when none is on show.
HWND windowInFront() {
  const System& s = sys();
  const HWND front = !s.modal.empty() ? s.modal.back()->window : topLevelOf(s.focus);
  const Window* w = findWindow(front);
  return w != nullptr && (w->style & WS_VISIBLE) != 0 ? front : 0;
}

std::vector<Entry> gather(bool unicode) {
  const System& s = sys();
  std::vector<Entry> entries;
  entries.reserve(16);  // a line of 80 cells or more holds about this many
  if (s.waitingForPeer) {
    entries.push_back(Entry{U"",
                            unicode ? U"Velmo is waiting for the processor\u2026"
                                    : U"Velmo is waiting for the processor...",
                            KEEP_MNEMONICS});
    return entries;
  }
  const std::u32string upDown = unicode ? U"\u2191\u2193" : U"Up/Down";
  if (s.popup != 0) {
    entries.push_back(Entry{upDown, U"choose", KEEP_FOCUS});
    entries.push_back(Entry{U"Enter", U"take", KEEP_FOCUS});
    entries.push_back(Entry{U"Esc", U"close list", KEEP_ESCAPE});
    return entries;
  }
  const HWND front = windowInFront();
  const Window* w = findWindow(front);
  if (w == nullptr) {
    return entries;
  }
  if (isWithin(s.focus, front)) {
    addFocusKeys(entries, s.focus, *w, unicode);
  }
  if (tabStops(*w) > 1) {
    entries.push_back(Entry{U"Tab", U"next", KEEP_TAB});
  }
  addMnemonics(entries, *w);
  if (isFrame(w)) {
    entries.push_back(Entry{U"Esc", fromCodepage(escapeWords(front, *w)), KEEP_ESCAPE});
    if ((w->frameFlags & FCF_SYSMENU) != 0) {
      entries.push_back(Entry{U"F3", U"close", KEEP_CLOSE});
    }
  }
  return entries;
}

int widthOf(const std::vector<Entry>& entries) {
  int width = 0;
  for (const Entry& e : entries) {
    width += e.width();
  }
  return width + GAP * std::max(0, static_cast<int>(entries.size()) - 1);
}

// Drops what matters least until the entries fit `room` cells: the last entry of the
// highest priority number each time.
void fit(std::vector<Entry>& entries, int room) {
  while (!entries.empty() && widthOf(entries) > room) {
    auto drop = entries.end() - 1;
    for (auto it = entries.end(); it != entries.begin();) {
      --it;
      if (it->priority > drop->priority) {
        drop = it;
      }
    }
    if (drop->priority == KEEP_MNEMONICS && entries.size() == 1) {
      break;  // one entry alone is cut at the line's end instead
    }
    entries.erase(drop);
  }
}

// Hands the pieces of the line of `entries` (as gathered), in order, to `piece(text, role)`;
// the texts last for the call.
template <typename Sink>
void layOut(std::vector<Entry> entries, int columns, Sink&& piece) {
  static constexpr std::u32string_view gap = U"  ";
  static_assert(gap.size() == GAP);
  fit(entries, columns - INDENT);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) {
      piece(gap, term::Role::KeyLine);
    }
    const std::u32string_view key = entries[i].key;
    if (entries[i].marked) {
      // "Alt+" in the key role, each marked letter as the buttons show it.
      const std::size_t prefix = std::min<std::size_t>(4, key.size());
      piece(key.substr(0, prefix), term::Role::KeyLineKey);
      for (std::size_t k = prefix; k < key.size(); ++k) {
        piece(key.substr(k, 1), key[k] == U'/' ? term::Role::KeyLineKey : term::Role::Mnemonic);
      }
      if (!entries[i].words.empty()) {
        piece(U" ", term::Role::KeyLine);
      }
    } else if (!key.empty()) {
      piece(key, term::Role::KeyLineKey);
      if (!entries[i].words.empty()) {
        piece(U" ", term::Role::KeyLine);
      }
    }
    piece(entries[i].words, term::Role::KeyLine);
  }
}

}  // namespace

namespace {

void paintEntries(Painter& painter, int row, std::vector<Entry> entries) {
  const int columns = painter.columns();
  painter.fill(CellRect{row, 0, 1, columns}, term::Role::KeyLine);
  int column = INDENT;
  layOut(std::move(entries), columns, [&](std::u32string_view text, term::Role role) {
    column += painter.glyphs(row, column, text, role, columns - column);
  });
}

}  // namespace

void paintKeyLine(Painter& painter, int row) {
  if (row < 0 || row >= painter.rows() || desktopTooSmall()) {
    return;
  }
  paintEntries(painter, row, gather(painter.unicodeLines()));
}

void paintKeyLineAgain(Painter& painter, int row, bool fresh) {
  if (row < 0 || row >= painter.rows() || desktopTooSmall()) {
    return;
  }
  // What was painted into that row last: the same entries on a row of the same place and
  // width come out as the same cells.
  struct Painted {
    std::vector<Entry> entries;
    int row = -1;
    int columns = -1;
    bool unicode = false;
  };
  static Painted last;
  std::vector<Entry> entries = gather(painter.unicodeLines());
  if (!fresh && row == last.row && painter.columns() == last.columns &&
      painter.unicodeLines() == last.unicode && entries == last.entries) {
    return;
  }
  last = Painted{entries, row, painter.columns(), painter.unicodeLines()};
  paintEntries(painter, row, std::move(entries));
}

std::u32string keyLineText(int columns) {
  const System& s = sys();
  std::u32string line(static_cast<std::size_t>(INDENT), U' ');
  layOut(gather(s.display == nullptr || s.display->unicodeLines()), columns,
         [&line](std::u32string_view text, term::Role) { line += text; });
  line.resize(std::min(line.size(), static_cast<std::size_t>(std::max(0, columns))));
  return line;
}

void setWaitingForPeer(bool waiting) {
  System& s = sys();
  if (s.waitingForPeer == waiting) {
    return;
  }
  s.waitingForPeer = waiting;
  if (!s.hungUp) {
    presentKeyLine();
  }
}

}  // namespace pm::detail
