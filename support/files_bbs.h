// FilesBbsReader: looks a file's name up in a FILES.BBS list under the parent's layout
// settings (line length, continuation kind and column, size/date columns, date order) and
// copies its description; isListDate recognises the list's date column.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/dos/os2_types.h"
#include "platform/dos/streams.h"

constexpr uint16_t BBS_DATE_ORDER_MASK = 0x0003;  // 0 m-d-y, 1 d-m-y, 2 y-m-d, 3 yymmdd
constexpr uint16_t BBS_KEEP_MARKER_BLANK = 0x4000;
constexpr uint16_t BBS_NO_COLUMNS = 0x8000;

constexpr uint32_t ENTRY_OPTION_BASE = 0x01;  // every found entry
constexpr uint32_t ENTRY_OPTION_T = 0x10;
constexpr uint32_t ENTRY_OPTION_B = 0x20;

// Midnight local time of the date that token spells under dateOrder (0-3), or 0 when token
// is no valid date: 8 characters "nn?nn?nn" with ? among ".-/" for orders 0-2, 6 digits for
// order 3; years 80-99 are 1980-1999, 00-79 are 2000-2079.
time_t isListDate(const char* token, int dateOrder);

class FilesBbsReader {
 public:
  // path is a directory as splitPath gives it (empty or ending in "/"), in which the list
  // "Files.Bbs" is looked for as spelled and then in any letter case, or the full name of a
  // list file, used as it is. Settings outside the described layouts are read safely: a
  // lineLength below 2 as 2, a contColumn below -1 as -1, a NUL contChar as a marker that
  // never matches, a descCapacity below 1 as a buffer that is never written.
  FilesBbsReader(const char* path, int32_t descCapacity, int32_t lineLength, char contChar,
                 int32_t contColumn, uint16_t bbsFlags);
  ~FilesBbsReader();
  FilesBbsReader(const FilesBbsReader&) = delete;
  FilesBbsReader& operator=(const FilesBbsReader&) = delete;

  // 0 found (the last matching entry's description is in description, at most
  // descCapacity - 1 characters and a NUL); 1 no entry of that name; -1 the list exists but
  // did not open, even after 20 one-second retries while refused; -2 no list. description
  // is written only for 0. The optional places get the entry's option flags (0 when not
  // found), its size (-1 unknown) and its date (0 unknown).
  int32_t find(const char* name, char* description, uint32_t* entryFlags = nullptr,
               int64_t* size = nullptr, time_t* date = nullptr);

 private:
  bool openList();
  void closeList();
  char* nextLine();
  void readEntry(char* text, char* description, uint32_t* entryFlags, int64_t* size, time_t* date);
  int32_t appendPiece(const char* text, char* description, int32_t position) const;
  const char* skipColumns(const char* text, time_t* date, int64_t* size) const;
  // Where a continuation line's text starts, or nullptr when line is no continuation.
  const char* continuationText(const char* line) const;

  char listPath[CCHMAXPATH];
  int32_t descCapacity;
  int32_t lineLength;
  char contChar;
  int32_t contColumn;
  uint16_t bbsFlags;
  DosStream* stream;
  char* lineBuffer;
  int32_t pushedBack;
  char* lastLine;
  bool defaultName;  // listPath ends in the "Files.Bbs" that the constructor supplied
  bool pathUsable;   // the list's full name fitted listPath
};
