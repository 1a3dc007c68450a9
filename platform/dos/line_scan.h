// The scan that lets a stream pass over lines a search cannot want: finds, in a run of
// buffered bytes, the next line feed that a possibly wanted line follows, 16 or (where the
// processor has AVX2) 32 bytes at a time.
#pragma once

#include "platform/dos/os2_types.h"

// The bytes that may begin a wanted line: b with (b | fold) == value, or b == other.
// fold 0x20 with a lower-case letter as value takes the letter in either case; fold 0 takes
// value alone. other is for a byte that needs a closer look (a carriage return in text
// mode); value again when there is none.
struct LineStartSearch {
  char fold;
  char value;
  char other;

  bool wanted(char b) const {
    return static_cast<char>(b | fold) == value || b == other;
  }
};

// The index just after the first line feed in data[from, filled) whose next byte is
// wanted; filled when there is none. *endsAtLineFeed is set when the run ends with a line
// feed whose next byte is not there yet, so that the bytes that come next start a line.
ULONG findWantedLineStart(const char* data, ULONG from, ULONG filled,
                          const LineStartSearch& search, bool* endsAtLineFeed);

// Whether the 32-byte form is used; allowed false makes the scan take the 16-byte form
// even where AVX2 is there, so that both can be checked on one machine.
bool lineScanUsesAvx2(bool allowed);
