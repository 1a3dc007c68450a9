// Breaking a text into display lines: at its line feeds, and at blanks where a line would be
// wider than the room given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pm::detail {

// The lines of `text` no wider than `width` bytes (one byte is one cell): a line feed ends a
// line (a CR directly before it goes with it), a line too wide breaks at its last blank that
// fits, and a word wider than `width` is cut into pieces. Blanks at a break and at the end
// of a line are dropped.
// A text ending in a line feed has no empty line after it; an empty text gives no line.
std::vector<std::string> wrapText(std::string_view text, int width);

// The lines of a name (the file system's bytes, shown as UTF-8) no wider than `width` cells:
// cut only between its units (term::nameUnitAt), so that no character is split and a wide one
// that would cross the edge begins the next line. Nothing is dropped; an empty name gives no
// line.
std::vector<std::string> wrapName(std::string_view name, int width);

}  // namespace pm::detail
