// Code page 437 to UTF-8, for the texts of accepted requests.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Every byte maps to its code page 437 glyph, control bytes included (0x1B is "←"), so that
// no byte from the child can reach a terminal or a JSON reader as a control character. With
// `keepNewline` a line feed stays a line feed (the line separator of the long description).
std::string cp437ToUtf8(std::string_view bytes, bool keepNewline);

// The Unicode code point that code page 437 gives the byte.
char32_t cp437CodePoint(unsigned char byte);

}  // namespace host
