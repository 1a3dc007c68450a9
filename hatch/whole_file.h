// Reading a file of the spool's family whole, with a bound on its size, and its lines.
#pragma once

#include <string>
#include <vector>

namespace hatch {

// The largest such file read: a spool of far more requests than any node hatches at once.
inline constexpr long long MAX_SPOOL_FILE_BYTES = 1LL << 32;

// Reads what `fd` holds from its start into `text`; `shown` names the file in `error`.
bool readWhole(int fd, const std::string& shown, std::string& text, std::string& error);

// Reads a file of the spool's family whole, opened guarded (fdio/guarded_open.h); false with
// `error` naming it.
bool readGuardedFile(const std::string& path, std::string& text, std::string& error);

// Splits a spool's or work file's text into its lines (a last line without a line feed
// counts).
std::vector<std::string> workLines(const std::string& text);

}  // namespace hatch
