// The key line read back as its entries.
#include "tests/common/key_line_entries_fixture.h"

namespace velmo_test {

std::vector<std::string> keyLineEntries(const std::string& line) {
  std::vector<std::string> entries;
  std::size_t at = line.find_first_not_of(' ');
  while (at != std::string::npos) {
    const std::size_t gap = line.find("  ", at);
    entries.push_back(line.substr(at, gap - at));
    at = gap == std::string::npos ? gap : line.find_first_not_of(' ', gap);
  }
  return entries;
}

bool entryNamesAKey(const std::string& entry) {
  const std::string key = entry.substr(0, entry.find(' '));
  for (const char* k : {"Tab", "Esc", "Enter", "Space", "Backspace", "\u2191\u2193", "\u2190\u2192",
                        "Up/Down", "Left/Right"}) {
    if (key == k) {
      return true;
    }
  }
  if (key.size() >= 2 && key[0] == 'F' && key[1] >= '1' && key[1] <= '9') {
    return true;
  }
  return key.size() > 4 && key.compare(0, 4, "Alt+") == 0;
}

}  // namespace velmo_test
