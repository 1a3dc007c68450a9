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

// A search for the lines that may begin with a word: the word's letters A-Z in either case
// when anyLetterCase is set; with wholeWord the word must be followed by a blank, a tab, a NUL
// or the line's end. In text mode carriage returns are no characters and a Ctrl-Z (byte 26)
// ends the data, so the scan looks closely wherever one of them comes near a line.
struct LineWordSearch {
  const char* word;  // at least one byte, no line feed
  ULONG length;
  bool anyLetterCase;
  bool wholeWord;
  bool text;
};

// Whether the line that starts at data[at] may begin with the word, judged from the bytes
// in data[at, filled): false only when it surely does not. It may when its bytes run out
// before the word and the byte after it are seen, or (text mode) where a carriage return or
// a Ctrl-Z stands among them.
bool lineMayBeginWith(const char* data, ULONG at, ULONG filled, const LineWordSearch& search);

struct LineScanStop {
  ULONG next;            // a line start, a Ctrl-Z's index, or filled
  bool endsAtLineFeed;   // next is filled and the run ends with a line feed
  bool ctrlZ;            // text mode: next is the index of the first Ctrl-Z the scan met
};

// Passes over the lines that begin after the line feeds in data[from, filled) and surely do
// not begin with the word: stops at the first line start after such a line feed for which
// lineMayBeginWith holds, or, in text mode, at the first Ctrl-Z it meets before one, where
// the data ends. Every line it passes over truly lacks the word, whatever the bytes after
// it; it stops only where lineMayBeginWith holds. Blocks of 64, 32 or 16 bytes, with
// AVX-512, AVX2 or SSE2, as the processor has them.
LineScanStop findLineMayBeginWith(const char* data, ULONG from, ULONG filled,
                                  const LineWordSearch& search);
// The block width in bits that findLineMayBeginWith uses from now on: the widest the
// processor has up to maxBits (512, 256 or 128), so that every form can be checked on one
// machine.
ULONG wordScanWidth(ULONG maxBits);
