// The --demo area tree: a few areas, files to hatch, a FILES.BBS, a ZIP with a FILE_ID.DIZ.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/areas.h"

namespace host {

struct DemoTree {
  std::string workdir;  // where the program runs: the folder of files to hatch
};

// Builds the tree under `root` (an existing, empty directory) and adds its areas to `areas`.
// The FILES.BBS continuation lines follow the host's default settings (marker "|" at column
// 31, size and date columns with month-day-year dates). Returns an empty string or the error.
std::string buildDemoTree(const std::string& root, AreaList& areas, DemoTree& out);

// Writes a ZIP archive of (name, content) members with libarchive; false on failure.
bool writeZip(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& members);

}  // namespace host
