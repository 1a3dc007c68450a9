// FILES.BBS lookup: one sequential pass over the list through its 8192-byte stream buffer,
// each line read in place into the reader's line buffer; the last matching entry's
// description (with its continuation lines) is built straight in the caller's buffer.
#include "support/files_bbs.h"

#include <cstring>

#include "platform/dos/dos.h"
#include "support/file_util.h"
#include "support/files_bbs_lines.h"
#include "support/name_list.h"

namespace {

constexpr char LIST_NAME[] = "Files.Bbs";
constexpr ULONG LIST_BUFFER = 8192;
constexpr int32_t LIST_RETRIES = 20;
constexpr int32_t COLUMN_TOKEN = 10;  // size and date tokens keep at most 9 characters
constexpr uint64_t SIZE_OVERFLOW = 4294967295ULL;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isScanSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One number of at most two characters in the manner of "%2hu": leading white space
// skipped, an optional sign counting towards the width, at least one digit.
bool scanNumber(const char*& p, unsigned& value) {
  while (isScanSpace(*p)) {
    ++p;
  }
  int width = 2;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
    --width;
  }
  unsigned number = 0;
  int digits = 0;
  while (digits < width && *p >= '0' && *p <= '9') {
    number = number * 10 + static_cast<unsigned>(*p - '0');
    ++p;
    ++digits;
  }
  if (digits == 0) {
    return false;
  }
  value = negative ? static_cast<unsigned short>(0U - number) : number;
  return true;
}

bool isDateSeparator(char c) { return c == '.' || c == '-' || c == '/'; }

int daysInMonth(unsigned month, unsigned twoDigitYear) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return twoDigitYear % 4 == 0 ? 29 : 28;
    default:
      return 31;
  }
}

// The size column: digits only (none reads as 0), and never the overflow value.
bool parseSize(const char* token, int64_t& size) {
  uint64_t value = 0;
  for (const char* p = token; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') {
      return false;
    }
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (value >= SIZE_OVERFLOW) {
      return false;
    }
  }
  size = static_cast<int64_t>(value);
  return true;
}

}  // namespace

time_t isListDate(const char* token, int dateOrder) {
  if (token == nullptr) {
    return 0;
  }
  const size_t length = std::strlen(token);
  unsigned first = 0;
  unsigned second = 0;
  unsigned third = 0;
  const char* p = token;
  if (dateOrder == 3) {
    if (length != 6 || !scanNumber(p, first) || !scanNumber(p, second) || !scanNumber(p, third)) {
      return 0;
    }
  } else {
    if (length != 8 || !scanNumber(p, first) || !isDateSeparator(*p)) {
      return 0;
    }
    ++p;
    if (!scanNumber(p, second) || !isDateSeparator(*p)) {
      return 0;
    }
    ++p;
    if (!scanNumber(p, third)) {
      return 0;
    }
  }
  unsigned month = first;
  unsigned day = second;
  unsigned year = third;
  if (dateOrder == 1) {
    day = first;
    month = second;
  } else if (dateOrder == 2 || dateOrder == 3) {
    year = first;
    month = second;
    day = third;
  }
  if (year > 99 || month < 1 || month > 12 || day < 1 ||
      day > static_cast<unsigned>(daysInMonth(month, year))) {
    return 0;
  }
  tm calendar{};
  calendar.tm_year = static_cast<int>(year >= 80 ? year : year + 100);
  calendar.tm_mon = static_cast<int>(month) - 1;
  calendar.tm_mday = static_cast<int>(day);
  calendar.tm_isdst = -1;
  const time_t midnight = std::mktime(&calendar);
  // 1980-2079 never falls on the epoch; a calendar that cannot represent it gives no date.
  return midnight == static_cast<time_t>(-1) ? 0 : midnight;
}

FilesBbsReader::FilesBbsReader(const char* path, int32_t descCapacity_, int32_t lineLength_,
                               char contChar_, int32_t contColumn_, uint16_t bbsFlags_)
    : listPath{},
      descCapacity(descCapacity_),
      lineLength(lineLength_ < 2 ? 2 : lineLength_),
      contChar(contChar_),
      contColumn(contColumn_ < -1 ? -1 : contColumn_),
      bbsFlags(bbsFlags_),
      stream(nullptr),
      lineBuffer(nullptr),
      pushedBack(0),
      lastLine(nullptr),
      defaultName(false),
      pathUsable(true) {
  const char* given = path != nullptr ? path : "";
  copyBounded(listPath, given, sizeof listPath);
  pathUsable = std::strlen(given) < sizeof listPath;
  if (namePart(listPath)[0] == '\0') {
    defaultName = true;
    pathUsable = pathUsable && appendIfFits(listPath, LIST_NAME, sizeof listPath) != nullptr;
  }
  lineBuffer = new char[static_cast<size_t>(lineLength)];
  lineBuffer[0] = '\0';
}

FilesBbsReader::~FilesBbsReader() {
  closeList();
  delete[] lineBuffer;
}

bool FilesBbsReader::openList() {
  pushedBack = 0;
  if (stream != nullptr) {
    dosRewindStream(stream);
    return true;
  }
  stream = openWithRetry(listPath, "rt", OPEN_SHARE_DENYNONE, LIST_RETRIES);
  if (stream == nullptr) {
    return false;
  }
  dosSetStreamBuffer(stream, LIST_BUFFER);
  return true;
}

void FilesBbsReader::closeList() {
  if (stream != nullptr) {
    dosCloseStream(stream);
    stream = nullptr;
  }
}

char* FilesBbsReader::nextLine() {
  if (pushedBack == 1) {
    pushedBack = 0;
    return lastLine;
  }
  lastLine = readLine(lineBuffer, lineLength, stream);
  return lastLine;
}

int32_t FilesBbsReader::find(const char* name, char* description, uint32_t* entryFlags,
                             int64_t* size, time_t* date) {
  if (entryFlags != nullptr) {
    *entryFlags = 0;
  }
  if (size != nullptr) {
    *size = -1;
  }
  if (date != nullptr) {
    *date = 0;
  }
  if (!pathUsable) {
    return -2;
  }
  if (probePath(listPath) == 0) {
    char found[CCHMAXPATH];
    if (!defaultName || !findNameIgnoringCase(listPath, found, sizeof found)) {
      return -2;
    }
    copyBounded(listPath, found, sizeof listPath);
  }
  if (!openList()) {
    return -1;
  }
  // A name with a blank or tab, or an empty one, equals no entry's first token.
  if (name == nullptr || name[0] == '\0' || std::strpbrk(name, " \t") != nullptr) {
    return 1;
  }
  const size_t nameLength = std::strlen(name);
  // Only a line that begins with the name and then a blank, a tab or its end can be its
  // entry; the others are passed over where they lie in the stream's buffer, without being
  // read into the line buffer. A line is seen up to lineLength - 1 characters: a name that
  // fills them needs no end after it, and a longer one is compared as far as it is seen
  // (such a line is read and then found not to match).
  const size_t visible = static_cast<size_t>(lineLength) - 1;
  const bool endFollows = nameLength < visible;
  const ULONG compared = static_cast<ULONG>(endFollows ? nameLength : visible);
  bool found = false;
  for (;;) {
    if (pushedBack == 0) {
      dosSkipStreamLinesNotBeginningWith(stream, name, compared, true, endFollows);
    }
    char* line = nextLine();
    if (line == nullptr) {
      break;
    }
    if (!isListEntryLine(line) || !listEntryNameIs(line, name, nameLength)) {
      continue;
    }
    char* text = line + nameLength;
    while (isBlank(*text)) {
      ++text;
    }
    readEntry(text, description, entryFlags, size, date);
    found = true;
  }
  return found ? 0 : 1;
}

void FilesBbsReader::readEntry(char* text, char* description, uint32_t* entryFlags, int64_t* size,
                               time_t* date) {
  time_t entryDate = 0;
  int64_t entrySize = -1;
  const char* rest = skipColumns(text, &entryDate, &entrySize);
  uint32_t options = ENTRY_OPTION_BASE;
  while (*rest == '/') {
    char option[COLUMN_TOKEN];
    const int32_t stored = readToken(rest, option, COLUMN_TOKEN);
    for (int32_t i = 0; i < stored; ++i) {
      if (option[i] == 'b' || option[i] == 'B') {
        options |= ENTRY_OPTION_B;
      } else if (option[i] == 't' || option[i] == 'T') {
        options |= ENTRY_OPTION_T;
      }
    }
  }
  if (entryFlags != nullptr) {
    *entryFlags = options;
  }
  if (size != nullptr) {
    *size = entrySize;
  }
  if (date != nullptr) {
    *date = entryDate;
  }
  if (descCapacity >= 1) {
    description[0] = '\0';  // a buffer too small for any piece still ends up terminated
  }
  int32_t position = appendPiece(rest, description, 0);
  if (contColumn == -1) {
    return;
  }
  for (;;) {
    const char* line = nextLine();
    const char* piece = line != nullptr ? continuationText(line) : nullptr;
    if (piece == nullptr) {
      pushedBack = 1;
      return;
    }
    position = appendPiece(piece, description, position);
  }
}

const char* FilesBbsReader::continuationText(const char* line) const {
  return listContinuationText(line, contChar, contColumn, bbsFlags);
}

int32_t FilesBbsReader::appendPiece(const char* text, char* description, int32_t position) const {
  if (descCapacity < 1) {
    return position;
  }
  int32_t room = descCapacity - position;
  if (room < 3) {
    return position;
  }
  if (position > 0) {
    description[position++] = '\n';
    --room;
  }
  const char* end = copyUpTo(description + position, text, static_cast<size_t>(room));
  return static_cast<int32_t>(end - description);
}

const char* FilesBbsReader::skipColumns(const char* text, time_t* date, int64_t* size) const {
  if ((bbsFlags & BBS_NO_COLUMNS) != 0) {
    *date = 0;
    *size = -1;
    return text;
  }
  const char* after = text;
  char first[COLUMN_TOKEN];
  char second[COLUMN_TOKEN];
  readToken(after, first, COLUMN_TOKEN);
  readToken(after, second, COLUMN_TOKEN);
  const int order = bbsFlags & BBS_DATE_ORDER_MASK;
  const char* sizeToken = second;
  time_t when = isListDate(first, order);
  if (when == 0) {
    when = isListDate(second, order);
    sizeToken = first;
  }
  int64_t bytes = 0;
  if (when == 0 || !parseSize(sizeToken, bytes)) {
    *date = 0;
    *size = 0;
    return text;
  }
  *date = when;
  *size = bytes;
  return after;
}
