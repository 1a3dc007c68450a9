// JSON lines of accepted requests, built with nlohmann::json.
#include "host/request_json.h"

#include <nlohmann/json.hpp>

#include "host/hex.h"
#include "platform/term/utf8.h"

namespace host {

JsonName jsonName(std::string_view bytes) {
  JsonName name;
  if (term::isValidUtf8(bytes)) {
    name.text.assign(bytes);
    return name;
  }
  name.text = term::toUtf8(term::fromUtf8(bytes));
  name.hex = hexBytes(bytes);
  return name;
}

std::string requestJson(const HatchRequest& request, const term::Codepage& page) {
  const JsonName file = jsonName(request.file);
  const JsonName replaces = jsonName(request.replaces);
  nlohmann::ordered_json j;
  j["area"] = term::codepageToUtf8(page, request.area, false);
  j["file"] = file.text;
  j["replaces"] = replaces.text;
  j["shortDesc"] = term::codepageToUtf8(page, request.shortDesc, false);
  j["longDesc"] = term::codepageToUtf8(page, request.longDesc, true);
  j["type"] = hatchTypeName(request.flags);
  j["noloc"] = (request.flags & HATCH_NOLOC) != 0;
  if (!file.hex.empty()) {
    j["fileHex"] = file.hex;
  }
  if (!replaces.hex.empty()) {
    j["replacesHex"] = replaces.hex;
  }
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace host
