// UTF-8 into the run's code page, one character at a time.
#include "hatch/codepage_text.h"

#include "platform/term/utf8.h"

namespace hatch {

std::string utf8ToCodepage(const term::Codepage& page, std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  const auto* data = reinterpret_cast<const unsigned char*>(utf8.data());
  std::size_t at = 0;
  while (at < utf8.size()) {
    char32_t ch = 0;
    std::size_t taken = term::decodeUtf8(data + at, utf8.size() - at, ch);
    if (taken == 0) {  // a sequence cut off by the end of the text
      ch = term::REPLACEMENT_CHARACTER;
      taken = utf8.size() - at;
    }
    at += taken;
    // The C0 controls and DEL are the same byte in every code page (a line feed separates
    // the lines of a long description); the tables give those bytes glyphs for display only.
    if (ch < 0x20 || ch == 0x7F) {
      out.push_back(static_cast<char>(ch));
      continue;
    }
    const int byte = ch == term::REPLACEMENT_CHARACTER ? -1 : page.fromUnicode(ch);
    out.push_back(byte < 0 ? '?' : static_cast<char>(static_cast<unsigned char>(byte)));
  }
  return out;
}

}  // namespace hatch
