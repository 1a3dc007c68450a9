// The line rules of a FILES.BBS list that its reader and its writer share: which line is an
// entry, whose entry it is, and which line continues the entry before it.
#pragma once

#include <cstddef>
#include <cstdint>

// An entry begins with a printable character other than the blank, except "-" followed by a
// blank or a tab (a comment line of the list).
bool isListEntryLine(const char* line);

// The line's first token equals name (which holds no blank or tab), letter case of A-Z
// ignored.
bool listEntryNameIs(const char* line, const char* name, size_t nameLength);

// Where the text of a continuation line starts under the layout (contChar a blank:
// indentation to contColumn; any other: that marker, after blanks or tabs unless contColumn
// is 0; bit 14 of bbsFlags keeps the blank after the marker), or nullptr when line is no
// continuation. A contColumn of -1 (no continuation lines) or below continues nothing, and a
// NUL marker never matches.
const char* listContinuationText(const char* line, char contChar, int32_t contColumn,
                                 uint16_t bbsFlags);
