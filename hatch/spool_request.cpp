// Reading a spool line back into a request, without exceptions: every field is checked for
// its kind before it is taken.
#include "hatch/spool_request.h"

#include <nlohmann/json.hpp>

#include "hatch/codepage_text.h"

namespace hatch {
namespace {

using nlohmann::json;

// A string field, or nullptr when it is missing or no string.
const std::string* stringField(const json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) {
    return nullptr;
  }
  return it->get_ptr<const std::string*>();
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// The bytes of a name: its hexadecimal field when the line has one (velmo-host adds it for a
// name that is not UTF-8), else its text.
bool nameBytes(const json& object, const char* name, const char* hexName, std::string& out,
               std::string& error) {
  const std::string* text = stringField(object, name);
  if (text == nullptr) {
    error = std::string("\"") + name + "\" is missing or no text";
    return false;
  }
  const auto hex = object.find(hexName);
  if (hex == object.end()) {
    out = *text;
    return true;
  }
  const std::string* digits = hex->is_string() ? hex->get_ptr<const std::string*>() : nullptr;
  if (digits == nullptr || digits->size() % 2 != 0) {
    error = std::string("\"") + hexName + "\" is no hexadecimal text";
    return false;
  }
  out.clear();
  for (std::size_t i = 0; i < digits->size(); i += 2) {
    const int high = hexDigit((*digits)[i]);
    const int low = hexDigit((*digits)[i + 1]);
    if (high < 0 || low < 0) {
      error = std::string("\"") + hexName + "\" is no hexadecimal text";
      return false;
    }
    out += static_cast<char>(high * 16 + low);
  }
  return true;
}

}  // namespace

const char* hatchTypeName(HatchType type) {
  switch (type) {
    case HatchType::Normal:
      return "normal";
    case HatchType::Copy:
      return "copy";
    case HatchType::Move:
      return "move";
    case HatchType::None:
      break;
  }
  return "none";
}

bool parseSpoolRequest(const std::string& line, const term::Codepage& page, SpoolRequest& out,
                       std::string& error) {
  const json object = json::parse(line, nullptr, false);
  if (object.is_discarded() || !object.is_object()) {
    error = "not a request line";
    return false;
  }
  const std::string* area = stringField(object, "area");
  const std::string* shortDesc = stringField(object, "shortDesc");
  const std::string* longDesc = stringField(object, "longDesc");
  const std::string* type = stringField(object, "type");
  const auto noloc = object.find("noloc");
  if (area == nullptr || shortDesc == nullptr || longDesc == nullptr || type == nullptr ||
      noloc == object.end() || !noloc->is_boolean()) {
    error = "not a request line: a field is missing or of the wrong kind";
    return false;
  }
  if (!nameBytes(object, "file", "fileHex", out.file, error) ||
      !nameBytes(object, "replaces", "replacesHex", out.replaces, error)) {
    error = "not a request line: " + error;
    return false;
  }
  if (*type == "normal") {
    out.type = HatchType::Normal;
  } else if (*type == "copy") {
    out.type = HatchType::Copy;
  } else if (*type == "move") {
    out.type = HatchType::Move;
  } else if (*type == "none") {
    out.type = HatchType::None;
  } else {
    error = "not a request line: the type \"" + *type + "\" is none of normal, copy, move, none";
    return false;
  }
  out.noloc = noloc->get<bool>();
  out.areaUtf8 = *area;
  out.shortDescUtf8 = *shortDesc;
  out.longDescUtf8 = *longDesc;
  out.area = utf8ToCodepage(page, *area);
  out.shortDesc = utf8ToCodepage(page, *shortDesc);
  out.longDesc = utf8ToCodepage(page, *longDesc);
  return true;
}

}  // namespace hatch
