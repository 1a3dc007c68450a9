// The FILES.BBS layout of the node: the settings record velmo-host serves to Velmo, and the
// one rule that turns the configuration's FileDescPos and FileLDescString into it, so that
// what velmo-hatch writes into a list is what Velmo's import reads back.
#pragma once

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

inline constexpr std::uint16_t BBS_KEEP_BLANK = 0x4000;  // the blank after the marker is text
inline constexpr std::uint16_t BBS_NO_COLUMNS = 0x8000;  // entries have no size and date

// FileDescPos when the configuration does not set it: the column after an 8.3 name and a
// blank.
inline constexpr int DEFAULT_FILE_DESC_POS = 13;

// The layout of lists that the node's tick software writes with `fileDescPos` and
// `fileLDescString` (as NodeConfig holds them): entries are the name and the description,
// with no size or date column, and continuation lines are given by FileLDescString's marker,
// or by indentation when it has none. Only lineLength, contChar, contColumn and bbsFlags
// are set; dizAvailable keeps its default. velmo-host serves this record and velmo-hatch
// writes entries by it.
BbsSettings filesBbsLayout(int fileDescPos, std::string_view fileLDescString);

}  // namespace nodeconfig
