// Which characters of a name may reach the operator's terminal as they stand.
#pragma once

#include "platform/term/utf8.h"

namespace host {

// The bidirectional formatting characters (embeddings, overrides, isolates and the marks):
// shown as they stand they reorder the text around them, so that "A\u202Eexe.piz" reads as
// "Azip.exe".
constexpr bool isBidiControl(char32_t ch) {
  return ch == 0x061C || ch == 0x200E || ch == 0x200F || (ch >= 0x202A && ch <= 0x202E) ||
         (ch >= 0x2066 && ch <= 0x2069);
}

// A character that must be escaped wherever velmo-host shows a name: a control character,
// which the terminal acts on, or a bidirectional formatting one.
constexpr bool mustBeEscaped(char32_t ch) { return term::isControl(ch) || isBidiControl(ch); }

}  // namespace host
