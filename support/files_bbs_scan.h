// The FILES.BBS reader's scan for the entries that may be the wanted one: finds, in the bytes
// a list stream holds, the next line start that may begin with a name, a block of 16, 32 or
// 64 bytes at a time as the processor allows, and passes over the lines before it.
#pragma once

#include "platform/dos/os2_types.h"
#include "platform/dos/streams.h"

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

// The word's bytes that the block scan tests at every line start: up to six, as far as they
// stand within the first 16 bytes, each as the fold and the value of asciiFoldProbe
// (ascii_case.h): its first and second byte, its last (or the 16th) and the one before it, and
// the two before its last '.' (without one, the two before the last two). Names of one kind of
// file differ in their last characters before and after the '.' (NODEDIFF.001 to
// NODEDIFF.365, NODE0101.ZIP and NODE0102.ZIP), and the bytes of names of one letter and one
// extension in the middle, so that some of these tell the lines apart whatever the names of a
// list have in common. The first two probes are tested at every line feed, the others only
// where those hold: the first byte and the last, unless a sample of the list (its first
// bytes, as they lie) shows a pair that lets fewer of its lines by; then the one that passes
// the fewest of the sample's lines and the one that passes the fewest of those. Which bytes
// are probed never
// changes what the scan finds, only how soon it rejects a line. Derived once per search, so
// that a scan over many buffers does not derive them for each one.
struct LineWordProbes {
  static constexpr int MAX = 6;
  int count;
  ULONG offset[MAX];
  char fold[MAX];
  char value[MAX];
};
LineWordProbes lineWordProbes(const LineWordSearch& search);
LineWordProbes lineWordProbes(const LineWordSearch& search, const char* sample, ULONG sampleSize);

// Whether the line that starts at data[at] may begin with the word, judged from the bytes
// in data[at, filled): false only when it surely does not. It may when its bytes run out
// before the word and the byte after it are seen, or (text mode) where a carriage return or
// a Ctrl-Z stands among them.
bool lineMayBeginWith(const char* data, ULONG at, ULONG filled, const LineWordSearch& search);

struct LineScanStop {
  ULONG next;           // a line start, a Ctrl-Z's index, or filled
  bool endsAtLineFeed;  // next is filled and the run ends with a line feed
  bool ctrlZ;           // text mode: next is the index of the first Ctrl-Z the scan met
};

// Passes over the lines that begin after the line feeds in data[from, filled) and surely do
// not begin with the word: stops at the first line start after such a line feed for which
// lineMayBeginWith holds, or, in text mode, at the first Ctrl-Z it meets before one, where
// the data ends (a line that the Ctrl-Z cuts before the word's end lacks the word and is
// passed over). Every line it passes over truly lacks the word, whatever the bytes after
// it; it stops only where lineMayBeginWith holds or at a Ctrl-Z. Blocks of 64, 32 or 16 bytes, with
// AVX-512, AVX2 or SSE2, as the processor has them; probes as lineWordProbes(search) gives
// them.
LineScanStop findLineMayBeginWith(const char* data, ULONG from, ULONG filled,
                                  const LineWordSearch& search, const LineWordProbes& probes);
LineScanStop findLineMayBeginWith(const char* data, ULONG from, ULONG filled,
                                  const LineWordSearch& search);
// The block width in bits that findLineMayBeginWith uses from now on: the widest the
// processor has up to maxBits (512, 256 or 128), so that every form can be checked on one
// machine.
ULONG wordScanWidth(ULONG maxBits);

// Passes over whole lines of the stream, from its current position, which must be the start
// of a line, that surely do not begin with the search's word as the stream's mode delivers
// them (search.text is taken from the stream), and stops at the start of the first line that
// may, or at the end of the data; a Ctrl-Z it meets ends the stream's data there. It may stop
// at a line that does not, where carriage returns or the end of the bytes in hand leave the
// bytes undecided; the caller reads that line and decides. Lines are judged where they lie in
// the stream's buffer, none is moved.
void passLinesNotBeginningWith(DosStream* stream, const LineWordSearch& search,
                               const LineWordProbes& probes);
