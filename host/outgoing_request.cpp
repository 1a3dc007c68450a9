// The area tag and the file's path of a request as they leave velmo-host.
#include "host/outgoing_request.h"

namespace host {

HatchRequest outgoingRequest(const HatchRequest& received, const AreaList& areas,
                             const std::string& workdir) {
  HatchRequest out = received;
  if (const Area* area = areas.find(received.area)) {
    out.area = area->tag;
  }
  if (!received.file.empty()) {
    out.file = absoluteAgainst(received.file, workdir);
  }
  return out;
}

}  // namespace host
