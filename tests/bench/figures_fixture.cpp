// Shared pieces of the side-by-side figures.
#include "tests/bench/figures_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bench {

// Takes its own copy, so the sort leaves the caller's run order alone. An even count averages the
// middle two: 4, 1, 3, 2 gives 2.5.
double median(std::vector<double> values) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

bool writeAreas(const std::string& file, const std::string& directory, int count) {
  std::ofstream out(file);
  for (int i = 1; i <= count; ++i) {
    char tag[32];
    // The number is padded to at least five digits, so tags grow by one character from AREA100000
    // on.
    std::snprintf(tag, sizeof tag, "AREA%05d", i);
    out << tag << ' ' << directory << "/\n";
  }
  return static_cast<bool>(out);
}

long peakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // rfind from position 0 is a starts-with test; strtol then skips the blanks and stops at the
    // unit.
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::strtol(line.c_str() + 6, nullptr, 10);
    }
  }
  return 0;
}

MemoryFigures memoryOf(pid_t pid) {
  MemoryFigures figures;
  figures.peak = peakKiB(pid);
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    // Gives 0 for a line of another name, so each sum can take every line. The colon belongs to
    // the match: without it, "Pss" would also count lines such as Pss_Anon.
    const auto field = [&line](const char* name) {
      const std::string prefix = std::string(name) + ":";
      return line.rfind(prefix, 0) == 0 ? std::strtol(line.c_str() + prefix.size(), nullptr, 10)
                                        : 0L;
    };
    figures.privateMemory += field("Private_Clean") + field("Private_Dirty");
    figures.proportional += field("Pss");
    figures.resident += field("Rss");
  }
  return figures;
}

void printPrivateMappings(pid_t pid) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::string line;
  std::string mapping;
  long clean = 0;
  long dirty = 0;
  // Prints the mapping gathered so far, if it has private pages. A mapping's counts follow its
  // header line, so it is complete only when the next header or the end of the file comes.
  const auto flush = [&]() {
    if (!mapping.empty() && clean + dirty > 0) {
      std::printf("  clean %5ld dirty %5ld KiB  %s\n", clean, dirty, mapping.c_str());
    }
  };
  while (std::getline(smaps, line)) {
    // A field's first word ends in a colon; a mapping's is its address range.
    const std::size_t space = line.find(' ');
    // "Rss:   4 kB" has a colon before its first blank and is a field; an address range ends in a
    // hex digit there.
    const bool field = space != std::string::npos && space > 0 && line[space - 1] == ':';
    if (!field) {
      flush();
      mapping = line;
      clean = dirty = 0;
    } else if (line.rfind("Private_Clean:", 0) == 0) {
      clean = std::strtol(line.c_str() + 14, nullptr, 10);
    } else if (line.rfind("Private_Dirty:", 0) == 0) {
      dirty = std::strtol(line.c_str() + 14, nullptr, 10);
    }
  }
  // No header follows the last mapping, so it is printed here.
  flush();
}

pid_t firstChild(pid_t pid) {
  // The kernel lists children by the thread that made them; this reads the main thread's list
  // only. With no child the list is empty, the extraction fails and -1 is returned.
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  long child = -1;
  if (children >> child) {
    return static_cast<pid_t>(child);
  }
  return -1;
}

}  // namespace bench
