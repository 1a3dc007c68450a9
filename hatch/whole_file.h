// Reading a file of the spool's family whole, with a bound on its size.
#pragma once

#include <string>

namespace hatch {

// The largest such file read: a spool of far more requests than any node hatches at once.
inline constexpr long long MAX_SPOOL_FILE_BYTES = 1LL << 32;

// Reads what `fd` holds from its start into `text`; `shown` names the file in `error`.
bool readWhole(int fd, const std::string& shown, std::string& text, std::string& error);

}  // namespace hatch
