// Serving the file areas and the FILES.BBS layout of the node's configuration.
#include "host/node_areas.h"

#include "nodeconfig/config_reader.h"
#include "nodeconfig/files_bbs_layout.h"

namespace host {

std::string addNodeAreas(const std::string& path, AreaList& areas, BbsSettings& layout) {
  nodeconfig::NodeConfig config;
  nodeconfig::ConfigError error;
  if (nodeconfig::readNodeConfig(path, config, error) != nodeconfig::CONFIG_OK) {
    return error.text();
  }
  for (const nodeconfig::FileArea& area : config.fileAreas) {
    // The reader has held tag and directory to the served areas' rules already; the list
    // checks them once more in its own terms.
    const std::string refused = areas.add(area.tag, nodeconfig::servedDirectory(config, area), "/");
    if (!refused.empty()) {
      return area.place.file + ":" + std::to_string(area.place.line) + ": " + refused;
    }
  }
  const BbsSettings files = nodeconfig::filesBbsLayout(config.fileDescPos, config.fileLDescString);
  layout.lineLength = files.lineLength;
  layout.contChar = files.contChar;
  layout.contColumn = files.contColumn;
  layout.bbsFlags = files.bbsFlags;
  return {};
}

}  // namespace host
