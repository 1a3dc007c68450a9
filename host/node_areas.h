// The node's configuration as velmo-host serves it: the file areas of a fidoconfig file and
// the FILES.BBS layout it describes.
#pragma once

#include <string>

#include "host/areas.h"
#include "host/wire.h"

namespace host {

// Reads the configuration at `path` and adds its file areas to `areas` in the file's order,
// a passthrough area with PassFileAreaDir as its directory; `layout` gets the lists' layout
// (lineLength, contChar, contColumn, bbsFlags). Returns an empty string, or the error to
// show, naming the file and line.
std::string addNodeAreas(const std::string& path, AreaList& areas, BbsSettings& layout);

}  // namespace host
