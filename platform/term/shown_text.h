// Which characters of a name or text may reach an operator's terminal as they stand, and the
// text as velmo-host and velmo-hatch show it in their messages.
#pragma once

#include <string>
#include <string_view>

#include "platform/term/utf8.h"

namespace term {

// The bidirectional formatting characters (embeddings, overrides, isolates and the marks):
// shown as they stand they reorder the text around them, so that "A\u202Eexe.piz" reads as
// "Azip.exe".
constexpr bool isBidiControl(char32_t ch) {
  return ch == 0x061C || ch == 0x200E || ch == 0x200F || (ch >= 0x202A && ch <= 0x202E) ||
         (ch >= 0x2066 && ch <= 0x2069);
}

// A character that must be escaped wherever a name is shown: a control character, which
// the terminal acts on, or a bidirectional formatting one.
constexpr bool mustBeEscaped(char32_t ch) { return isControl(ch) || isBidiControl(ch); }

// A name or text as the file system or a request holds it (UTF-8 as a rule) made safe to
// show: a character that mustBeEscaped, or a byte outside UTF-8, becomes "?", so that it can
// never send a sequence to the terminal nor reorder what it shows. Everything else stays
// byte for byte.
std::string shownText(std::string_view text);

}  // namespace term
