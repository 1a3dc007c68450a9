// Terminal input bytes, cut into reads at fuzzer-chosen places with escape delays between
// them: every event is well-formed (no control character as a typed key, no CR in a paste,
// mouse cells on the screen side of the origin) and nothing is held after a delay but a paste.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/term/key_parser.h"
#include "platform/term/utf8.h"

namespace {

void check(const term::Event& e) {
  switch (e.type) {
    case term::Event::Type::Key:
      if (e.key == term::Key::Char && term::isControl(e.ch)) std::abort();
      if (e.key == term::Key::None) std::abort();
      break;
    case term::Event::Type::Paste:
      for (char32_t ch : e.paste) {
        if (ch == U'\r') std::abort();
      }
      if (e.paste.size() > term::KeyParser::PASTE_LIMIT) std::abort();
      break;
    case term::Event::Type::Mouse:
      if (e.row < 0 || e.column < 0) std::abort();
      break;
    default:
      std::abort();  // the parser makes no other kind
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  term::KeyParser parser;
  term::Event event;
  std::size_t at = 0;
  while (at < size) {
    // The first byte of each piece says how long the read is and whether the delay passes.
    const std::size_t length = (data[at] & 0x1F) + 1U;
    const bool delay = (data[at] & 0x80) != 0;
    ++at;
    const std::size_t take = length < size - at ? length : size - at;
    parser.feed(reinterpret_cast<const char*>(data + at), take);
    at += take;
    while (parser.next(event)) check(event);
    if (delay) {
      parser.timeout();
      while (parser.next(event)) check(event);
      if (parser.waiting() && !parser.inPaste()) std::abort();
    }
  }
  return 0;
}
