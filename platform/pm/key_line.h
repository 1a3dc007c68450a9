// The key line's entries as gathered from the windows, and what the focused control tells
// the line of the keys it takes (KeyWords).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pm/pm.h"

namespace pm::detail {

// Which entries stay when the line is too short: the lower the number, the longer it stays.
// The line shows them in this order too, so that on any width it begins with what the focus
// takes, whatever else has to go.
enum Priority : int {
  KEEP_FOCUS = 0,   // the keys the focused control takes
  KEEP_ESCAPE = 1,  // what Esc does there
  KEEP_TAB = 2,
  KEEP_MNEMONICS = 3,        // Alt+letters whose words have a short form
  KEEP_PLAIN_MNEMONICS = 4,  // Alt+letters with a window's words that have none
  KEEP_CLOSE = 5,
  KEEP_UNHINTED = 6,  // mnemonics a window gave no words for, beside others it did
};

struct Entry {
  std::u32string key;
  std::u32string words;
  std::u32string shortWords;  // the words where the line is short; empty: none shorter
  int priority = KEEP_FOCUS;
  bool marked = false;     // "Alt+" and marked letters: the letters drawn as on the buttons
  bool shortened = false;  // fit took the short form: `shortWords` holds the long one
  int width() const {
    return static_cast<int>(key.size() + words.size() + (key.empty() || words.empty() ? 0 : 1));
  }
  bool operator==(const Entry&) const = default;
};

// A control's marked letter and the words its entry shows (a key hint: the words, and after
// a line feed their short form).
struct Mnemonic {
  unsigned char letter = 0;
  std::string words;
  int priority = KEEP_MNEMONICS;
};

// The entries of one gathering, in storage kept from one gathering to the next: gathering
// again into the same list reuses the strings' room, so that a line shown again and again
// (the key line is gathered at every picture) costs no allocation once it has been seen.
class EntryList {
 public:
  void clear() { used_ = 0; }
  // A new last entry, its key and words empty.
  Entry& add(int priority, bool marked = false) {
    if (used_ == items_.size()) {
      items_.emplace_back();
    }
    Entry& e = items_[used_++];
    e.key.clear();
    e.words.clear();
    e.shortWords.clear();
    e.priority = priority;
    e.marked = marked;
    e.shortened = false;
    return e;
  }
  std::size_t size() const { return used_; }
  Entry* begin() { return items_.data(); }
  Entry* end() { return items_.data() + used_; }
  const Entry* begin() const { return items_.data(); }
  const Entry* end() const { return items_.data() + used_; }
  bool operator==(const EntryList& other) const {
    return std::equal(begin(), end(), other.begin(), other.end());
  }
  std::vector<Entry> copy() const { return std::vector<Entry>(begin(), end()); }
  // Room for the mnemonics of the window in front while they are gathered, kept likewise.
  std::vector<Mnemonic>& mnemonics() { return mnemonics_; }

 private:
  std::vector<Mnemonic> mnemonics_;
  std::vector<Entry> items_;
  std::size_t used_ = 0;
};

// Where the key line is gathered and fitted, kept from one picture to the next, so that a line
// painted again and again costs no allocation once it has been seen.
struct KeyLineRoom {
  EntryList gathered;
  std::vector<Entry> fitted;
};

// What the focused control tells the key line of the keys it takes itself, in its answer to
// PM_QUERYKEYWORDS: each key with its words, in the order the line shows them. Lives for the
// one message.
class KeyWords {
 public:
  KeyWords(EntryList& entries, HWND dialog, bool unicode)
      : entries_(entries), dialog_(dialog), unicode_(unicode) {}
  void add(std::u32string_view key, std::u32string_view words);
  // Enter presses the dialog's default button: "Enter" with the button's words; nothing when
  // the dialog has no default button on show.
  void addEnterForDefault();
  // Key names as the terminal can show them (arrows where its lines are Unicode).
  std::u32string_view upDown() const { return unicode_ ? U"\u2191\u2193" : U"Up/Down"; }
  std::u32string_view leftRight() const { return unicode_ ? U"\u2190\u2192" : U"Left/Right"; }
  std::u32string_view altDown() const { return unicode_ ? U"Alt+\u2193" : U"Alt+Down"; }

 private:
  EntryList& entries_;
  HWND dialog_;
  bool unicode_;
};

}  // namespace pm::detail
