// An accepted request as one JSON line (host/json_sink.h stores the lines).
#pragma once

#include <string>

#include "host/wire.h"

namespace host {

// {"area":..,"file":..,"replaces":..,"shortDesc":..,"longDesc":..,"type":..,"noloc":..}
// without the line end. Texts are converted from code page 437; the long description keeps
// its line feeds.
std::string requestJson(const HatchRequest& request);

}  // namespace host
