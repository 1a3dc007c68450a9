// Hatching one request natively: the file placed, the area's FILES.BBS written, a TIC for
// each link that gets the file, and each link queued in its flow file, every step recorded
// in the journal, so that a run killed at any point is finished by the next one with each
// link getting the file and its TIC exactly once.
#pragma once

#include <string>
#include <vector>

#include "hatch/journal.h"
#include "hatch/spool_request.h"
#include "nodeconfig/files_bbs_layout.h"
#include "nodeconfig/node_config.h"

namespace hatch {

// What the native hatch needs besides the request.
struct HatchSetup {
  const nodeconfig::NodeConfig* config = nullptr;
  nodeconfig::BbsSettings layout;  // how the areas' FILES.BBS lists are laid out
  int busyWait = 60;               // seconds to wait for a link's busy flag
};

// How a request ended.
struct RequestResult {
  bool hatched = false;
  std::string summary;  // hatched: "TAG <- NAME (type, N links)"
  std::string failure;  // failed: the reason, naming what and where
  // Something of it reached a link's outbound: it must not be hatched again as it stands.
  bool maybeHatched = false;
  // TICs written but never queued: the caller removes them once the failure is recorded.
  std::vector<std::string> unqueuedTics;
};

// Hatches line `number` of the work file `workPath`, going on from what `journal` says was
// done. The caller records "done" or "failed" (this records every step before that).
RequestResult hatchNatively(const HatchSetup& setup, const SpoolRequest& request,
                            const std::string& workPath, long number, Journal& journal);

// What hatchNatively would do, line by line, without doing any of it.
std::vector<std::string> describeNativeHatch(const HatchSetup& setup, const SpoolRequest& request);

}  // namespace hatch
