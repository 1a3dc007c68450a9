// The line rules of a FILES.BBS list: entry lines, entry names, continuation lines.
#include "support/files_bbs_lines.h"

#include <cstring>

#include "platform/dos/ascii_case.h"
#include "support/files_bbs.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool isListEntryLine(const char* line) {
  const char first = line[0];
  if (first < '!' || first > '~') {
    return false;
  }
  return !(first == '-' && isBlank(line[1]));
}

bool listEntryNameIs(const char* line, const char* name, size_t nameLength) {
  for (size_t i = 0; i < nameLength; ++i) {
    if (!sameAsciiLetterBlind(line[i], name[i])) {
      return false;
    }
  }
  const char after = line[nameLength];
  return after == '\0' || isBlank(after);
}

const char* listContinuationText(const char* line, char contChar, int32_t contColumn,
                                 uint16_t bbsFlags) {
  if (contColumn < 0) {
    return nullptr;
  }
  const size_t lead = std::strspn(line, " \t");
  if (contChar == ' ') {
    const size_t column = static_cast<size_t>(contColumn);
    if (lead < column && line[lead] != '\0') {
      return nullptr;
    }
    return line + (lead > column ? column : lead);
  }
  // A NUL marker would match the end of every blank line: it never marks anything.
  if (contChar == '\0' || (lead == 0 && contColumn != 0) || line[lead] != contChar) {
    return nullptr;
  }
  const char* piece = line + lead + 1;
  if (*piece == ' ' && (bbsFlags & BBS_KEEP_MARKER_BLANK) == 0) {
    ++piece;
  }
  return piece;
}
