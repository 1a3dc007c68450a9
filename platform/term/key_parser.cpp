// The input decoder: one event at a time from the front of a byte buffer, with the decision
// on held bytes left to the caller's escape timer.
#include "platform/term/key_parser.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/term/utf8.h"

namespace term {

namespace {

constexpr char ESC = '\x1B';
constexpr const char* PASTE_END = "\x1B[201~";
constexpr std::size_t PASTE_END_SIZE = 6;

Event keyEvent(Key key, std::uint8_t mods = MOD_NONE) {
  Event event;
  event.type = Event::Type::Key;
  event.key = key;
  event.mods = mods;
  return event;
}

Event charEvent(char32_t ch, std::uint8_t mods = MOD_NONE) {
  Event event = keyEvent(Key::Char, mods);
  event.ch = ch;
  return event;
}

// The modifier parameter of xterm-style sequences: 1 + (shift 1 | alt 2 | ctrl 4 | meta 8);
// meta counts as Alt.
std::uint8_t modifiersOf(int parameter) {
  if (parameter < 2 || parameter > 16) {
    return MOD_NONE;
  }
  const int bits = parameter - 1;
  int mods = bits & (MOD_SHIFT | MOD_ALT | MOD_CTRL);
  if ((bits & 8) != 0) {
    mods |= MOD_ALT;
  }
  return static_cast<std::uint8_t>(mods);
}

// Which sequence is which key, in one place: the final letter of a cursor sequence (ESC [ A,
// ESC O A, with xterm's modifier parameter), the number of a VT220 editing or function key
// (ESC [ 5 ~), and the terminfo capability that names the key's sequence in the terminal's
// own description. Letters and numbers take their modifiers from the sequence; a capability
// row with modifiers names a modified key of its own. The capability rows stand in the order
// in which their sequences are tried.
struct KeySpelling {
  Key key;
  char letter;             // the final of ESC [ letter and ESC O letter; 0 for none
  int number;              // the code of ESC [ number ~; 0 for none
  const char* capability;  // nullptr for none
  std::uint8_t mods;       // what the capability's sequence carries
};

constexpr KeySpelling KEY_SPELLINGS[] = {
    {Key::Up, 'A', 0, "kcuu1", MOD_NONE},
    {Key::Down, 'B', 0, "kcud1", MOD_NONE},
    {Key::Left, 'D', 0, "kcub1", MOD_NONE},
    {Key::Right, 'C', 0, "kcuf1", MOD_NONE},
    {Key::Home, 'H', 1, "khome", MOD_NONE},
    {Key::End, 'F', 4, "kend", MOD_NONE},
    {Key::PageUp, 0, 5, "kpp", MOD_NONE},
    {Key::PageDown, 0, 6, "knp", MOD_NONE},
    {Key::Insert, 0, 2, "kich1", MOD_NONE},
    {Key::Delete, 0, 3, "kdch1", MOD_NONE},
    {Key::BackTab, 0, 0, "kcbt", MOD_NONE},  // ESC [ Z, see csiKey
    {Key::F1, 'P', 11, "kf1", MOD_NONE},
    {Key::F2, 'Q', 12, "kf2", MOD_NONE},
    {Key::F3, 'R', 13, "kf3", MOD_NONE},
    {Key::F4, 'S', 14, "kf4", MOD_NONE},
    {Key::F5, 0, 15, "kf5", MOD_NONE},
    {Key::F6, 0, 17, "kf6", MOD_NONE},
    {Key::F7, 0, 18, "kf7", MOD_NONE},
    {Key::F8, 0, 19, "kf8", MOD_NONE},
    {Key::F9, 0, 20, "kf9", MOD_NONE},
    {Key::F10, 0, 21, "kf10", MOD_NONE},
    {Key::F11, 0, 23, "kf11", MOD_NONE},
    {Key::F12, 0, 24, "kf12", MOD_NONE},
    {Key::F4, 0, 0, "kf52", MOD_ALT},
    // Shifted movements, which select in the entry fields: terminals of the rxvt family send
    // them in a form of their own (ESC [ d, ESC [ 7 $, ...), not xterm's modifiers.
    {Key::Left, 0, 0, "kLFT", MOD_SHIFT},
    {Key::Right, 0, 0, "kRIT", MOD_SHIFT},
    {Key::Home, 0, 0, "kHOM", MOD_SHIFT},
    {Key::End, 0, 0, "kEND", MOD_SHIFT},
    // Their Ctrl+arrows are ESC O a..d, which would otherwise read as Alt+O (the OK button's
    // mnemonic) followed by a letter: a word move must never confirm requests.
    {Key::Up, 0, 0, "kUP5", MOD_CTRL},
    {Key::Down, 0, 0, "kDN5", MOD_CTRL},
    {Key::Left, 0, 0, "kLFT5", MOD_CTRL},
    {Key::Right, 0, 0, "kRIT5", MOD_CTRL},
    // rxvt's Home and End.
    {Key::Home, 0, 7, nullptr, MOD_NONE},
    {Key::End, 0, 8, nullptr, MOD_NONE},
};

// The key spelt `value` in the column `field` of the table; 0 spells none.
template <typename T>
Key spelledKey(T KeySpelling::*field, T value) {
  if (value == 0) {
    return Key::None;
  }
  for (const KeySpelling& spelling : KEY_SPELLINGS) {
    if (spelling.*field == value) {
      return spelling.key;
    }
  }
  return Key::None;
}

Key tildeKey(int code) { return spelledKey(&KeySpelling::number, code); }

Key letterKey(char final) { return spelledKey(&KeySpelling::letter, final); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The button code of a mouse report: the button in bits 0-1 (3: released), then these.
constexpr int MOUSE_SHIFT = 4;
constexpr int MOUSE_ALT = 8;
constexpr int MOUSE_CTRL = 16;
constexpr int MOUSE_MOTION = 32;
constexpr int MOUSE_WHEEL = 64;
constexpr int MOUSE_EXTRA = 128;  // buttons 8 to 11

// A mouse report as an event: the button code, the cell (from 0), and whether the report says
// the button went up (SGR's final 'm'). False, for a report to be skipped, on motion (never
// asked for), a report outside the screen (noise), and the horizontal wheel, the release some
// terminals send for a wheel step and the extra buttons, which have nothing to do here.
bool mouseReport(int code, int column, int row, bool released, Event& event) {
  if ((code & MOUSE_MOTION) != 0 || column < 0 || row < 0) {
    return false;
  }
  event = Event{};
  event.type = Event::Type::Mouse;
  event.column = column;
  event.row = row;
  int mods = 0;
  if ((code & MOUSE_SHIFT) != 0) {
    mods |= MOD_SHIFT;
  }
  if ((code & MOUSE_ALT) != 0) {
    mods |= MOD_ALT;
  }
  if ((code & MOUSE_CTRL) != 0) {
    mods |= MOD_CTRL;
  }
  event.mods = static_cast<std::uint8_t>(mods);
  if ((code & MOUSE_WHEEL) != 0) {
    if ((code & 3) > 1 || released) {
      return false;
    }
    event.action = (code & 1) != 0 ? MouseAction::WheelDown : MouseAction::WheelUp;
    return true;
  }
  if ((code & MOUSE_EXTRA) != 0) {
    return false;
  }
  const int button = code & 3;
  event.button = button == 3 ? 0 : button + 1;
  event.action = !released && button != 3 ? MouseAction::Press : MouseAction::Release;
  return true;
}

// The numeric parameters of a control sequence, separated by ';' (':' sub-parameters counted
// the same way): the first four kept, all of them counted, each held at 100000 at most.
struct Parameters {
  int value[4] = {0, 0, 0, 0};
  int count = 0;
};

// False when a byte is neither a digit nor a separator.
bool readParameters(std::string_view text, Parameters& params) {
  int value = 0;
  bool bad = false;
  for (const char c : text) {
    if (isDigit(c)) {
      value = std::min(value * 10 + (c - '0'), 100000);
    } else if (c == ';' || c == ':') {
      if (params.count < 4) {
        params.value[params.count] = value;
      }
      ++params.count;
      value = 0;
    } else {
      bad = true;
    }
  }
  if (!text.empty()) {
    if (params.count < 4) {
      params.value[params.count] = value;
    }
    ++params.count;
  }
  return !bad;
}

// The key a control sequence with numeric parameters names, with its modifiers; the start of
// a bracketed paste (ESC [ 200 ~) is a Paste event whose text follows. False when it names
// none.
bool csiKey(char final, const Parameters& params, Event& event) {
  Key key = Key::None;
  std::uint8_t mods = MOD_NONE;
  switch (final) {
    case '~':
    case '$':
    case '^':
    case '@':
      if (params.count >= 1 && params.value[0] == 200 && final == '~') {
        event = Event{};
        event.type = Event::Type::Paste;
        return true;
      }
      key = params.count >= 1 ? tildeKey(params.value[0]) : Key::None;
      if (params.count >= 2) {
        mods = modifiersOf(params.value[1]);
      }
      if (final == '$') {
        mods = MOD_SHIFT;  // rxvt's modified keys
      }
      if (final == '^') {
        mods = MOD_CTRL;
      }
      if (final == '@') {
        mods = static_cast<std::uint8_t>(MOD_CTRL | MOD_SHIFT);
      }
      break;
    case 'Z':
      key = Key::BackTab;
      if (params.count >= 2) {
        mods = modifiersOf(params.value[1]);
      }
      break;
    default:
      key = letterKey(final);
      if (params.count >= 2) {
        mods = modifiersOf(params.value[1]);
      }
      break;
  }
  if (key == Key::None) {
    return false;
  }
  event = keyEvent(key, mods);
  return true;
}

}  // namespace

void KeyParser::addSequence(const std::string& bytes, Key key, std::uint8_t mods) {
  if (bytes.size() < 2 || bytes[0] != ESC || bytes.size() > SEQUENCE_LIMIT) {
    return;  // only escape sequences; single bytes have their fixed meaning
  }
  sequences_.push_back(Sequence{bytes, key, mods});
}

void KeyParser::addTerminfoSequences(CapabilityLookup lookup) {
  for (const KeySpelling& spelling : KEY_SPELLINGS) {
    if (spelling.capability == nullptr) {
      continue;
    }
    if (const char* value = lookup(spelling.capability)) {
      addSequence(value, spelling.key, spelling.mods);
    }
  }
}

void KeyParser::feed(const char* data, std::size_t size) { buffer_.append(data, size); }

KeyParser::Result KeyParser::parse(std::size_t at, std::size_t& used, Event& event) const {
  const auto b = static_cast<unsigned char>(buffer_[at]);
  if (b == 0x1B) {
    for (const Sequence& s : sequences_) {
      if (buffer_.compare(at, s.bytes.size(), s.bytes) == 0) {
        used = s.bytes.size();
        event = keyEvent(s.key, s.mods);
        return Result::Event;
      }
    }
    return parseEscape(at, used, event);
  }
  used = 1;
  switch (b) {
    case 0x0D:
    case 0x0A:
      event = keyEvent(Key::Enter);
      return Result::Event;
    case 0x09:
      event = keyEvent(Key::Tab);
      return Result::Event;
    case 0x08:
    case 0x7F:
      event = keyEvent(Key::Backspace);
      return Result::Event;
    case 0x00:
      event = charEvent(U' ', MOD_CTRL);
      return Result::Event;
    default:
      break;
  }
  if (b < 0x1B) {
    event = charEvent(static_cast<char32_t>(U'a' + (b - 1)), MOD_CTRL);
    return Result::Event;
  }
  if (b < 0x20) {  // Ctrl+\ ] ^ _
    event = charEvent(static_cast<char32_t>(b + 0x40), MOD_CTRL);
    return Result::Event;
  }
  char32_t ch = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(buffer_.data()) + at;
  used = decoder_(data, buffer_.size() - at, ch);
  if (used == 0) {
    return Result::Incomplete;
  }
  if (isControl(ch)) {
    return Result::Skip;  // a C1 control typed as UTF-8 is no key
  }
  event = charEvent(ch);
  return Result::Event;
}

KeyParser::Result KeyParser::parseEscape(std::size_t at, std::size_t& used, Event& event) const {
  if (at + 1 >= buffer_.size()) {
    return Result::Incomplete;
  }
  const char next = buffer_[at + 1];
  if (next == '[') {
    return parseCsi(at, used, event);
  }
  if (next == 'O') {
    return parseSs3(at, used, event);
  }
  if (next == ESC && at + 2 < buffer_.size() && buffer_[at + 2] == ESC) {
    used = 1;  // a run of ESCs: the first is a key of its own
    event = keyEvent(Key::Escape);
    return Result::Event;
  }
  // ESC and a key: that key with Alt.
  std::size_t inner = 0;
  const Result result = parse(at + 1, inner, event);
  if (result == Result::Incomplete) {
    return result;
  }
  used = 1 + inner;
  if (result == Result::Event && event.type == Event::Type::Key) {
    event.mods = static_cast<std::uint8_t>(event.mods | MOD_ALT);
    return Result::Event;
  }
  return Result::Skip;
}

KeyParser::Result KeyParser::parseCsi(std::size_t at, std::size_t& used, Event& event) const {
  std::size_t i = at + 2;
  const std::size_t size = buffer_.size();
  if (i >= size) {
    return Result::Incomplete;
  }
  if (buffer_[i] == '[') {  // the Linux console's F1-F5: ESC [ [ A..E
    if (i + 1 >= size) {
      return Result::Incomplete;
    }
    used = i + 2 - at;
    const char c = buffer_[i + 1];
    if (c >= 'A' && c <= 'E') {
      event = keyEvent(static_cast<Key>(static_cast<int>(Key::F1) + (c - 'A')));
      return Result::Event;
    }
    return Result::Skip;
  }
  if (buffer_[i] == 'M') {
    // The old X10 report of terminals without SGR coordinates: three bytes follow, each
    // offset by 32. Taken whole, so that they never arrive as typed characters.
    if (i + 3 >= size) {
      return Result::Incomplete;
    }
    used = i + 4 - at;
    const int code = static_cast<unsigned char>(buffer_[i + 1]) - 32;
    if (code < 0) {
      return Result::Skip;
    }
    // Its modifier bits are not read, and an extra button counts as the one of its low bits.
    const bool taken = mouseReport(code & ~(MOUSE_SHIFT | MOUSE_ALT | MOUSE_CTRL | MOUSE_EXTRA),
                                   static_cast<unsigned char>(buffer_[i + 2]) - 33,
                                   static_cast<unsigned char>(buffer_[i + 3]) - 33, false, event);
    return taken ? Result::Event : Result::Skip;
  }
  const std::size_t paramStart = i;
  while (i < size && buffer_[i] >= 0x30 && buffer_[i] <= 0x3F) {
    ++i;
  }
  const std::size_t paramEnd = i;
  while (i < size && buffer_[i] >= 0x20 && buffer_[i] <= 0x2F) {
    ++i;
  }
  if (i - at > SEQUENCE_LIMIT) {
    used = i - at;
    return Result::Skip;
  }
  if (i >= size) {
    return Result::Incomplete;
  }
  const char final = buffer_[i];
  if (final < 0x40 || final > 0x7E) {
    used = i - at;  // broken off: drop what came, the byte after it is input of its own
    return Result::Skip;
  }
  used = i + 1 - at;
  const bool intermediates = paramEnd != i;
  const bool sgrMouse = paramEnd > paramStart && buffer_[paramStart] == '<';
  const std::size_t numbersStart = sgrMouse ? paramStart + 1 : paramStart;
  Parameters params;
  if (!readParameters(std::string_view(buffer_).substr(numbersStart, paramEnd - numbersStart),
                      params) ||
      intermediates) {
    return Result::Skip;
  }
  if (sgrMouse) {
    if ((final != 'M' && final != 'm') || params.count != 3) {
      return Result::Skip;
    }
    const bool taken =
        mouseReport(params.value[0], params.value[1] - 1, params.value[2] - 1, final == 'm', event);
    return taken ? Result::Event : Result::Skip;
  }
  if (paramEnd > paramStart && !isDigit(buffer_[paramStart]) && buffer_[paramStart] != ';') {
    return Result::Skip;  // private sequences (ESC [ ? ..., ESC [ > ...) are replies, not keys
  }
  return csiKey(final, params, event) ? Result::Event : Result::Skip;
}

KeyParser::Result KeyParser::parseSs3(std::size_t at, std::size_t& used, Event& event) const {
  std::size_t i = at + 2;
  const std::size_t size = buffer_.size();
  int modifier = 0;
  while (i < size && isDigit(buffer_[i]) && i - at < 6) {
    modifier = modifier * 10 + (buffer_[i] - '0');
    ++i;
  }
  if (i >= size) {
    return Result::Incomplete;
  }
  const char final = buffer_[i];
  Key key = final == 'M' ? Key::Enter : letterKey(final);
  if (key == Key::None) {
    if (i == at + 2) {
      // ESC O and a byte that ends no SS3 sequence: Alt+O typed before that byte.
      used = 2;
      event = charEvent(U'O', MOD_ALT);
      return Result::Event;
    }
    used = i - at;
    return Result::Skip;
  }
  used = i + 1 - at;
  event = keyEvent(key, modifiersOf(modifier));
  return Result::Event;
}

bool KeyParser::takePaste(Event& event) {
  const std::size_t end = buffer_.find(PASTE_END);
  const std::size_t take =
      end != std::string::npos
          ? end
          : (buffer_.size() > PASTE_END_SIZE - 1 ? buffer_.size() - (PASTE_END_SIZE - 1) : 0);
  if (paste_.size() < PASTE_LIMIT) {
    paste_.append(buffer_, 0, std::min(take, PASTE_LIMIT - paste_.size()));
  }
  buffer_.erase(0, end != std::string::npos ? end + PASTE_END_SIZE : take);
  if (end == std::string::npos) {
    return false;
  }
  inPaste_ = false;
  event = Event{};
  event.type = Event::Type::Paste;
  std::u32string text;
  const auto* bytes = reinterpret_cast<const unsigned char*>(paste_.data());
  for (std::size_t pos = 0; pos < paste_.size();) {
    char32_t ch = 0;
    const std::size_t took = decoder_(bytes + pos, paste_.size() - pos, ch);
    if (took == 0) {  // cut off at the end
      text.push_back(REPLACEMENT_CHARACTER);
      break;
    }
    text.push_back(ch);
    pos += took;
  }
  event.paste = pastedText(text);
  paste_.clear();
  return true;
}

bool KeyParser::next(Event& event) {
  if (!ready_.empty()) {
    event = std::move(ready_.front());
    ready_.erase(ready_.begin());
    return true;
  }
  return nextParsed(event);
}

bool KeyParser::nextParsed(Event& event) {
  while (true) {
    if (inPaste_) {
      return takePaste(event);
    }
    if (buffer_.empty()) {
      return false;
    }
    std::size_t used = 0;
    Event parsed;
    const Result result = parse(0, used, parsed);
    if (result == Result::Incomplete) {
      return false;
    }
    buffer_.erase(0, std::max<std::size_t>(used, 1));
    if (result == Result::Skip) {
      continue;
    }
    if (parsed.type == Event::Type::Paste) {
      inPaste_ = true;
      paste_.clear();
      continue;
    }
    event = std::move(parsed);
    return true;
  }
}

void KeyParser::finishPaste() {
  if (!inPaste_) {
    return;
  }
  buffer_ += PASTE_END;
  Event event;
  if (takePaste(event)) {
    ready_.push_back(std::move(event));
  }
}

void KeyParser::timeout() {
  Event event;
  while (nextParsed(event)) {
    ready_.push_back(std::move(event));
  }
  if (inPaste_ || buffer_.empty()) {
    return;
  }
  // What is left is one unfinished item at the front.
  if (buffer_[0] == ESC) {
    if (buffer_.size() == 1) {
      ready_.push_back(keyEvent(Key::Escape));
    } else if (buffer_.size() == 2) {
      const auto c = static_cast<unsigned char>(buffer_[1]);
      if (c == 0x1B) {
        ready_.push_back(keyEvent(Key::Escape, MOD_ALT));
      } else if (c >= 0x20 && c < 0x7F) {
        ready_.push_back(charEvent(c, MOD_ALT));  // ESC [ or ESC O alone: Alt+[ or Alt+O
      }
    }
    buffer_.clear();  // an unfinished sequence is dropped whole
  } else {
    ready_.push_back(charEvent(REPLACEMENT_CHARACTER));
    buffer_.erase(0, 1);
  }
  while (nextParsed(event)) {
    ready_.push_back(std::move(event));
  }
}

}  // namespace term
