// Look-ups in the node's configuration.
#include "nodeconfig/node_config.h"

#include "nodeconfig/area_rules.h"

namespace nodeconfig {

const char* flavourName(Flavour flavour) {
  switch (flavour) {
    case Flavour::Normal:
      return "normal";
    case Flavour::Hold:
      return "hold";
    case Flavour::Crash:
      return "crash";
    case Flavour::Direct:
      return "direct";
    case Flavour::Immediate:
      return "immediate";
  }
  return "normal";
}

const std::string& ticPasswordOf(const Link& link) {
  return link.ticPassword ? *link.ticPassword : link.password;
}

const FileArea* findFileArea(const NodeConfig& config, std::string_view tag) {
  for (const FileArea& area : config.fileAreas) {
    if (sameTag(area.tag, tag)) {
      return &area;
    }
  }
  return nullptr;
}

const Link* findLink(const NodeConfig& config, const FtnAddress& address) {
  for (const Link& link : config.links) {
    if (link.aka == address) {
      return &link;
    }
  }
  return nullptr;
}

const std::string& servedDirectory(const NodeConfig& config, const FileArea& area) {
  return area.passthrough ? config.passFileAreaDir : area.directory;
}

}  // namespace nodeconfig
