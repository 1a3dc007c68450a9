// --requeue: the failed requests put back into the spool, under the spool's lock and the
// failed file's, leaving in the failed file those that may have been hatched already.
#pragma once

#include <string>

namespace hatch {

struct RequeueCounts {
  int requeued = 0;
  int kept = 0;  // left in the failed file: interrupted or partly hatched, or no request
};

// Appends every requeueable entry of SPOOL.failed (failed_file.h) to `spool` as the request
// line velmo-host wrote, synced, and rewrites SPOOL.failed with the rest (removed when none
// is left). False with `error` set; nothing is then moved.
bool requeueFailed(const std::string& spool, RequeueCounts& counts, std::string& error);

}  // namespace hatch
