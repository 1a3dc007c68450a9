// Terminal input bytes to input events, with no terminal attached: keys (UTF-8 text, control
// letters, the xterm, VT220, rxvt and Linux console sequences for cursor, editing and
// function keys, with their modifiers), Alt as an ESC prefix, SGR mouse reports and
// bracketed paste. The caller feeds what it read and takes events; when bytes are held that
// more input could complete (a lone ESC, half a sequence), it waits the escape delay and
// then calls timeout() to have them decided as they stand.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/term/display.h"
#include "platform/term/utf8.h"

namespace term {

class KeyParser {
 public:
  // How the bytes of one character are decoded, with decodeUtf8's contract (bytes taken, 0
  // for an unfinished sequence, U+FFFD for a bad one). UTF-8 unless the terminal's locale
  // says otherwise.
  using Decoder = std::size_t (*)(const unsigned char* data, std::size_t size, char32_t& ch);
  void setDecoder(Decoder decoder) { decoder_ = decoder; }

  // A sequence the terminal's own description names for a key, tried before the built-in
  // ones, so that a terminal with unusual sequences still works.
  void addSequence(const std::string& bytes, Key key, std::uint8_t mods = MOD_NONE);
  // The string of a terminfo capability in the terminal's description; nullptr where the
  // description has none.
  using CapabilityLookup = const char* (*)(const char* name);
  // Adds the sequence of every key capability that `lookup` finds in the description, in the
  // order of the parser's own table of keys.
  void addTerminfoSequences(CapabilityLookup lookup);

  void feed(const char* data, std::size_t size);
  // Takes the next complete event; false when none is complete yet.
  bool next(Event& event);
  // Whether bytes are held that further input could complete.
  bool waiting() const { return !buffer_.empty() || inPaste_; }
  // Decides held bytes as they are: a lone ESC is Escape, ESC with one character is that
  // character with Alt, an unfinished sequence is dropped, an unfinished UTF-8 character is
  // U+FFFD. A paste in progress is kept (its end may still come).
  void timeout();
  bool inPaste() const { return inPaste_; }
  // Ends a paste whose end never came (the terminal stopped sending): what arrived of it
  // becomes the Paste event, and what follows is keys again.
  void finishPaste();

  // Pasted text beyond this many bytes is dropped, so that a runaway paste cannot exhaust
  // memory; every field of the program holds far less.
  static constexpr std::size_t PASTE_LIMIT = 1 << 20;
  // A control sequence longer than this is not one a terminal sends for a key and is dropped.
  static constexpr std::size_t SEQUENCE_LIMIT = 64;

 private:
  enum class Result { Event, Incomplete, Skip };
  Result parse(std::size_t at, std::size_t& used, Event& event) const;
  Result parseEscape(std::size_t at, std::size_t& used, Event& event) const;
  Result parseCsi(std::size_t at, std::size_t& used, Event& event) const;
  Result parseSs3(std::size_t at, std::size_t& used, Event& event) const;
  bool takePaste(Event& event);
  bool nextParsed(Event& event);

  struct Sequence {
    std::string bytes;
    Key key;
    std::uint8_t mods;
  };
  std::vector<Sequence> sequences_;
  Decoder decoder_ = &decodeUtf8;
  std::string buffer_;
  bool inPaste_ = false;
  std::string paste_;
  std::vector<Event> ready_;
};

}  // namespace term
