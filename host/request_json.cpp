// JSON lines of accepted requests, built with nlohmann::json.
#include "host/request_json.h"

#include <nlohmann/json.hpp>

#include "host/cp437.h"

namespace host {

std::string requestJson(const HatchRequest& request) {
  nlohmann::ordered_json j;
  j["area"] = cp437ToUtf8(request.area, false);
  j["file"] = cp437ToUtf8(request.file, false);
  j["replaces"] = cp437ToUtf8(request.replaces, false);
  j["shortDesc"] = cp437ToUtf8(request.shortDesc, false);
  j["longDesc"] = cp437ToUtf8(request.longDesc, true);
  j["type"] = hatchTypeName(request.flags);
  j["noloc"] = (request.flags & HATCH_NOLOC) != 0;
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace host
