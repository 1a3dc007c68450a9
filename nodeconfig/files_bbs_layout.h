// The FILES.BBS layout of the node: the settings record velmo-host serves to Velmo, and the
// one rule that turns the configuration's FileDescPos and FileLDescString into it, so that
// what velmo-hatch writes into a list is what Velmo's import reads back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nodeconfig {

// The fields of the 15-byte settings record (host/wire.h encodes it), with velmo-host's
// defaults: a 1024-byte line, "|" continuation lines from column 31, size and date columns
// in month-day-year order, FILE_ID.DIZ extraction available.
struct BbsSettings {
  std::int32_t lineLength = 1024;  // the longest line read, with its terminator
  std::uint8_t contChar = '|';     // continuation marker; a blank: continuation by indentation
  std::int32_t contColumn = 31;    // continuation column; -1: no continuation lines
  std::uint16_t bbsFlags = 0;      // date order (bits 0-1), keep blank (14), no columns (15)
  std::uint32_t dizAvailable = 1;  // not zero: the parent unpacks FILE_ID.DIZ
};

inline constexpr std::uint16_t BBS_KEEP_MARKER_BLANK =
    0x4000;                                              // the blank after the marker is text
inline constexpr std::uint16_t BBS_NO_COLUMNS = 0x8000;  // entries have no size and date

// FileDescPos when the configuration does not set it: the column after an 8.3 name and a
// blank, as the node's tick software recommends.
inline constexpr int DEFAULT_FILE_DESC_POS = 13;

// The bounds the reader holds FileDescPos and FileLDescString to, so that every line of an
// entry (a name of up to 255 bytes or the continuation prefix, then a description line of up
// to 2047 bytes) fits FILES_BBS_LINE_LENGTH with its terminator.
inline constexpr int FILE_DESC_POS_LIMIT = 255;
inline constexpr std::size_t FILE_LDESC_STRING_LIMIT = 255;
inline constexpr std::int32_t FILES_BBS_LINE_LENGTH = 4096;

// The layout of the lists the node's tick software writes with `fileDescPos` and
// `fileLDescString` (as NodeConfig holds them; an empty string stands for the default, one
// blank): an entry is the name and its description, with no size or date column
// (BBS_NO_COLUMNS), and each further line of a description is FileDescPos blanks, then
// FileLDescString, then the text. The record says that line in the reader's terms:
// - FileLDescString all blanks: continuation by indentation, contChar a blank and
//   contColumn FileDescPos plus the string's length: the line is contColumn blanks and
//   the text;
// - otherwise its first non-blank character is the marker (contChar) and contColumn is
//   FileDescPos plus the blanks before it: the line is contColumn blanks, the marker, then
//   one blank unless BBS_KEEP_MARKER_BLANK is set, then the text. BBS_KEEP_MARKER_BLANK is set when
//   no blank follows the marker in the string; what follows that blank is no part of the layout
//   (the reader cannot tell it from text).
// lineLength is FILES_BBS_LINE_LENGTH; dizAvailable keeps its default. velmo-host serves
// this record, and velmo-hatch writes every entry by it (the first line's description at
// column FileDescPos, or one blank after a longer name), so that Velmo reads back exactly
// the description written.
BbsSettings filesBbsLayout(int fileDescPos, std::string_view fileLDescString);

}  // namespace nodeconfig
