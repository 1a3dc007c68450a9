// What velmo-host checks before it starts the program: what would otherwise fail only later,
// in the middle of the operator's work.
#pragma once

#include <string>

#include "host/areas.h"

namespace host {

// Empty when the areas can be served; otherwise what is wrong and what to do: an area whose
// directory does not exist or is no directory (named by its tag and path), or no areas at
// all unless `allowNoAreas`.
std::string areaProblem(const AreaList& areas, bool allowNoAreas);

}  // namespace host
