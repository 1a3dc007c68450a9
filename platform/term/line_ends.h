// Line ends in text that comes in from outside (a paste, a program's text, a transfer buffer):
// the one rule of what makes a line end, and a paste's text folded to line feeds by it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace term {

// The bytes (or characters) of the line end that starts at `pos`: 2 for a CR LF pair, which
// is one line end, 1 for a lone CR or a line feed, 0 where none starts (also past the end).
template <typename Char>
constexpr std::size_t lineEndAt(std::basic_string_view<Char> text, std::size_t pos) {
  if (pos >= text.size()) {
    return 0;
  }
  if (text[pos] == Char{'\r'}) {
    return pos + 1 < text.size() && text[pos + 1] == Char{'\n'} ? 2 : 1;
  }
  return text[pos] == Char{'\n'} ? 1 : 0;
}

// Pasted text with one kind of line end: each line end becomes one LF. Every display fills a
// Paste event's text through it, and so does a control that takes a paste of bytes.
template <typename Char>
std::basic_string<Char> pastedText(std::basic_string_view<Char> text) {
  std::basic_string<Char> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t end = lineEndAt(text, i);
    if (end > 0) {
      out.push_back(Char{'\n'});
      i += end - 1;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

inline std::u32string pastedText(std::u32string_view text) { return pastedText<char32_t>(text); }

}  // namespace term
