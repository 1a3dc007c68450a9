// The key line on the terminal's bottom row: the keys that act where the focus is, gathered
// from what the windows report (the keys the focus control takes and its focus hint, what Esc
// does there, the mnemonics and key hints of the window in front, the close key), or the
// notice that Velmo is waiting for the processor. No window draws it; it is never covered by one.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/ascii_case.h"
#include "platform/pm/key_line.h"
#include "platform/pm/messages.h"
#include "platform/pm/paint.h"
#include "platform/pm/screen.h"
#include "platform/term/codepage.h"

namespace pm::detail {
namespace {

constexpr int GAP = 2;  // blanks between entries
constexpr int INDENT = 1;

// Appends code-page bytes as the characters they show.
void appendCodepage(std::u32string& out, std::string_view bytes) {
  const term::Codepage& cp = term::Codepage::active();
  for (char b : bytes) {
    out.push_back(cp.toUnicode(static_cast<unsigned char>(b)));
  }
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

// A control text as its words, into `out`: the "~" markers out, a label's closing colon
// dropped.
void plainTextInto(std::string& out, std::string_view text) {
  out.clear();
  for (std::size_t i = 0; i < text.size();) {
    out.push_back(static_cast<char>(readMarkedChar(text, i).byte));
  }
  while (!out.empty() && (out.back() == ':' || out.back() == ' ')) {
    out.pop_back();
  }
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

// The focus hint's items ("key words" a line each): an item whose key the entries from
// `first` on already hold gives that entry its words; the others are added.
void addFocusHint(EntryList& entries, std::size_t first, std::string_view hint) {
  std::u32string key;
  std::size_t start = 0;
  while (start <= hint.size()) {
    const std::size_t end = std::min(hint.find('\n', start), hint.size());
    const std::string_view item = hint.substr(start, end - start);
    start = end + 1;
    if (item.empty()) {
      continue;
    }
    const std::size_t blank = item.find(' ');
    const std::string_view words = blank == std::string::npos ? "" : item.substr(blank + 1);
    key.clear();
    appendCodepage(key, item.substr(0, blank));
    const auto same = std::find_if(entries.begin() + first, entries.end(),
                                   [&key](const Entry& e) { return e.key == key; });
    // Decided before add, which moves the list's end (and may move its entries).
    const bool known = same != entries.end();
    Entry& e = known ? *same : entries.add(KEEP_FOCUS);
    if (!known) {
      e.key = key;
    }
    e.words.clear();
    appendCodepage(e.words, words);
  }
}

void addEntry(EntryList& entries, std::u32string_view key, std::u32string_view words,
              int priority) {
  Entry& e = entries.add(priority);
  e.key = key;
  e.words = words;
}

}  // namespace

void KeyWords::add(std::u32string_view key, std::u32string_view words) {
  addEntry(entries_, key, words, KEEP_FOCUS);
}

void KeyWords::addEnterForDefault() {
  const Window* front = findWindow(dialog_);
  if (front == nullptr) {
    return;
  }
  for (HWND child : front->children) {
    const Window* c = findWindow(child);
    if (c != nullptr && (dialogCode(child) & DLGC_DEFAULT) != 0 && visibleAndEnabled(child)) {
      std::string words;
      plainTextInto(words, c->text);
      Entry& e = entries_.add(KEEP_FOCUS);
      e.key = U"Enter";
      appendCodepage(e.words, words);
      return;
    }
  }
}

namespace {

// The keys the focus control takes itself, in its own words, then its focus hint, whose
// entries replace one of those for the same key.
void addFocusKeys(EntryList& entries, HWND focus, HWND front, bool unicode) {
  if (findWindow(focus) == nullptr) {
    return;
  }
  const std::size_t first = entries.size();
  KeyWords words(entries, front, unicode);
  WinSendMsg(focus, PM_QUERYKEYWORDS, MPFROMP(&words), MPVOID);
  addFocusHint(entries, first, presText(focus, PP_FOCUSHINT));
}

// Alt+letter entries of the window's controls, in template order; neighbours with the same
// words share one entry.
void addMnemonics(EntryList& entries, const Window& window) {
  // The list's own room; `count` of them are this gathering's.
  std::vector<Mnemonic>& found = entries.mnemonics();
  std::size_t count = 0;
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
    if (count == found.size()) {
      found.emplace_back();
    }
    Mnemonic& f = found[count++];
    f.letter = static_cast<unsigned char>(upperAscii(static_cast<char>(letter)));
    f.words = presText(child, PP_KEYHINT);
    f.priority = KEEP_MNEMONICS;
    if (f.words.empty()) {
      plainTextInto(f.words, c->text);
      f.priority = hinted ? KEEP_UNHINTED : KEEP_MNEMONICS;
    }
  }
  for (std::size_t i = 0; i < count;) {
    Entry& e = entries.add(found[i].priority, true);
    const term::Codepage& cp = term::Codepage::active();
    e.key = U"Alt+";
    e.key.push_back(cp.toUnicode(found[i].letter));
    std::size_t j = i + 1;
    while (j < count && found[j].words == found[i].words) {
      e.key.push_back(U'/');
      e.key.push_back(cp.toUnicode(found[j].letter));
      ++j;
    }
    const std::string_view words = found[i].words;
    const std::size_t cut = words.find('\n');
    appendCodepage(e.words, words.substr(0, cut));
    if (cut != std::string_view::npos) {
      appendCodepage(e.shortWords, words.substr(cut + 1));
    } else if (e.priority == KEEP_MNEMONICS) {
      e.priority = KEEP_PLAIN_MNEMONICS;  // what has no shorter form goes before what has
    }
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

// What Esc does in the window, into `words`: the frame's key hint, else its Cancel button's
// text in small letters, else "cancel".
void escapeWordsInto(std::u32string& words, HWND frame, const Window& window) {
  const std::string_view hint = presText(frame, PP_KEYHINT);
  if (!hint.empty()) {
    appendCodepage(words, hint.substr(0, hint.find('\n')));
    return;
  }
  for (HWND child : window.children) {
    const Window* c = findWindow(child);
    if (c != nullptr && c->id == DID_CANCEL && (dialogCode(child) & DLGC_BUTTON) != 0) {
      std::string text;
      plainTextInto(text, c->text);
      for (char& ch : text) {
        ch = lowerAscii(ch);
      }
      appendCodepage(words, text);
      return;
    }
  }
  words = U"cancel";
}

// The window whose keys the line shows: the innermost modal window, or the one holding the
// focus; 0 when none is on show.
HWND windowInFront() {
  const System& s = sys();
  const HWND front = !s.modal.empty() ? s.modal.back()->window : topLevelOf(s.focus);
  const Window* w = findWindow(front);
  return w != nullptr && (w->style & WS_VISIBLE) != 0 ? front : 0;
}

// The line's entries as the windows report them now, into `entries` (emptied first).
void gather(EntryList& entries, bool unicode) {
  const System& s = sys();
  entries.clear();
  if (s.deliveryInterrupted) {
    addEntry(entries, U"", U"Handing over the confirmed requests: Ctrl+C again abandons the rest",
             KEEP_MNEMONICS);
    return;
  }
  if (s.waitingForPeer) {
    addEntry(entries, U"",
             unicode ? U"Velmo is waiting for the processor\u2026"
                     : U"Velmo is waiting for the processor...",
             KEEP_FOCUS);
    return;
  }
  if (s.popup != 0) {
    KeyWords list(entries, 0, unicode);
    list.add(list.upDown(), U"choose");
    list.add(U"Enter", U"take");
    addEntry(entries, U"Esc", U"close list", KEEP_ESCAPE);
    return;
  }
  const HWND front = windowInFront();
  const Window* w = findWindow(front);
  if (w == nullptr) {
    return;
  }
  if (isWithin(s.focus, front)) {
    addFocusKeys(entries, s.focus, front, unicode);
  }
  if (isFrame(w)) {
    Entry& escape = entries.add(KEEP_ESCAPE);
    escape.key = U"Esc";
    escapeWordsInto(escape.words, front, *w);
  }
  if (tabStops(*w) > 1) {
    addEntry(entries, U"Tab", U"next", KEEP_TAB);
  }
  addMnemonics(entries, *w);
  if (isFrame(w) && (w->frameFlags & FCF_SYSMENU) != 0) {
    addEntry(entries, U"F3", U"close", KEEP_CLOSE);
  }
}

std::vector<Entry> gather(bool unicode) {
  EntryList entries;
  gather(entries, unicode);
  return entries.copy();
}

int widthOf(const std::vector<Entry>& entries) {
  int width = 0;
  for (const Entry& e : entries) {
    width += e.width();
  }
  return width + GAP * std::max(0, static_cast<int>(entries.size()) - 1);
}

// Makes the entries fit `room` cells, taking what matters least first: the last entry of
// the highest priority number each time, except that before an Alt+letter with words goes,
// each entry with a short form of its words (the last first) takes it. What a drop then
// leaves room for takes its long form again (the first first).
void fit(std::vector<Entry>& entries, int room) {
  while (!entries.empty() && widthOf(entries) > room) {
    auto drop = entries.end() - 1;
    for (auto it = entries.end(); it != entries.begin();) {
      --it;
      if (it->priority > drop->priority) {
        drop = it;
      }
    }
    const auto longer = std::find_if(entries.rbegin(), entries.rend(), [](const Entry& e) {
      return !e.shortWords.empty() && !e.shortened;
    });
    if (drop->priority <= KEEP_PLAIN_MNEMONICS && longer != entries.rend()) {
      std::swap(longer->words, longer->shortWords);
      longer->shortened = true;
      continue;
    }
    if (entries.size() == 1) {
      break;  // one entry alone is cut at the line's end instead
    }
    entries.erase(drop);
  }
  for (Entry& e : entries) {
    if (e.shortened) {
      std::swap(e.words, e.shortWords);
      e.shortened = widthOf(entries) > room;
      if (e.shortened) {
        std::swap(e.words, e.shortWords);
      }
    }
  }
}

// Hands the pieces of the line of `entries` (as gathered), in order, to `piece(text, role)`;
// the texts last for the call.
template <typename Sink>
void layOut(std::vector<Entry>& entries, int columns, Sink&& piece) {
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

void paintEntries(Painter& painter, int row, std::vector<Entry>& entries) {
  const int columns = painter.columns();
  painter.fill(CellRect{row, 0, 1, columns}, term::Role::KeyLine);
  int column = INDENT;
  layOut(entries, columns, [&](std::u32string_view text, term::Role role) {
    column += painter.glyphs(row, column, text, role, columns - column);
  });
}

}  // namespace

void paintKeyLine(Painter& painter, int row) {
  if (row < 0 || row >= painter.rows() || desktopTooSmall()) {
    return;
  }
  // The room of this depth of painting: a window asked while the line is gathered may present
  // a picture itself, whose line is gathered in the room of the next depth.
  System& s = sys();
  if (s.keyLineDepth == s.keyLineRooms.size()) {
    s.keyLineRooms.push_back(std::make_unique<KeyLineRoom>());
  }
  KeyLineRoom& room = *s.keyLineRooms[s.keyLineDepth];
  ++s.keyLineDepth;
  gather(room.gathered, painter.unicodeLines());
  --s.keyLineDepth;
  // Sized first, then copied into: every string made on the way is held by the room at once,
  // whatever allocation fails.
  room.fitted.resize(room.gathered.size());
  std::copy(room.gathered.begin(), room.gathered.end(), room.fitted.begin());
  paintEntries(painter, row, room.fitted);
}

std::u32string keyLineText(int columns) {
  const System& s = sys();
  std::u32string line(static_cast<std::size_t>(INDENT), U' ');
  std::vector<Entry> entries = gather(s.display == nullptr || s.display->utf8Locale());
  layOut(entries, columns, [&line](std::u32string_view text, term::Role) { line += text; });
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
