// What velmo-host says on standard error: each line with the program's name in front, broken
// between words so that it fits an 80-column terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

inline constexpr const char* MESSAGE_PREFIX = "velmo-host: ";
inline constexpr int MESSAGE_COLUMNS = 80;

// The lines of `text` (split at its line feeds) as they are written: each with the prefix,
// and broken at blanks where it would pass `columns` terminal cells; a continued line is
// indented four cells deeper than the line it continues (deeper than the two of a listed
// item, so that the two are told apart). A word wider than the room is never
// broken: it stands alone on its line.
std::vector<std::string> messageLines(std::string_view text, int columns = MESSAGE_COLUMNS);

// Writes messageLines(text) to standard error.
void tell(std::string_view text);

}  // namespace host
