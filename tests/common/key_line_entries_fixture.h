// The key line at the bottom of the terminal read back as its entries, for the tests that
// check what it names: each entry a key and its words.
#pragma once

#include <string>
#include <vector>

namespace velmo_test {

// The line's entries: the texts between runs of two or more blanks, in order.
std::vector<std::string> keyLineEntries(const std::string& line);

// Whether an entry begins with a key the line names (Tab, Esc, Enter, Space, Backspace, an
// F key, the arrows, Alt+ and a letter or arrow), as UTF-8.
bool entryNamesAKey(const std::string& entry);

}  // namespace velmo_test
