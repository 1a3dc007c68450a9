// A request as it leaves velmo-host (its JSON line, the summary, every note that names it):
// spelled so that a reader elsewhere takes it as the operator meant it.
#pragma once

#include <string>

#include "host/areas.h"
#include "host/wire.h"

namespace host {

// `received` with its area tag as the area list spells it when the tag matches one there
// ignoring letter case (else as typed), and its file's path absolute: a relative one is taken
// against `workdir`, the program's working directory, and otherwise kept byte for byte. An
// empty path stays empty. The replaced names are names in the area's directory and stay as
// they are.
HatchRequest outgoingRequest(const HatchRequest& received, const AreaList& areas,
                             const std::string& workdir);

}  // namespace host
