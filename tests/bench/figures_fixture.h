// Shared pieces of the side-by-side figures: medians, a scratch folder, an areas file, and
// the peak memory of a running process.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/common/temp_tree_fixture.h"

namespace bench {

double median(std::vector<double> values);
// A fresh folder under the system's temporary folder; removed by the destructor.
using ScratchDir = velmo_test::TempTree;
// Writes `count` areas ("AREA00001 DIR/") to `file`; returns false when it cannot.
bool writeAreas(const std::string& file, const std::string& directory, int count);
// VmHWM of the process in KiB (0 when it cannot be read).
long peakKiB(pid_t pid);
// What a running process holds, in KiB, from /proc/PID/status and /proc/PID/smaps_rollup:
// its peak resident size, its private memory (clean and dirty pages no other process maps)
// and its proportional share of every page it maps. 0 where they cannot be read.
struct MemoryFigures {
  long peak = 0;
  long resident = 0;
  long privateMemory = 0;
  long proportional = 0;
};
MemoryFigures memoryOf(pid_t pid);
// Prints every mapping of a running process that holds private pages (from /proc/PID/smaps):
// Private_Clean and Private_Dirty in KiB, then the mapping's range, permissions and name.
void printPrivateMappings(pid_t pid);
// The first child of `pid` (velmo under velmo-host), or -1.
pid_t firstChild(pid_t pid);

}  // namespace bench
