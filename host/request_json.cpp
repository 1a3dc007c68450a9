// JSON lines of accepted requests, built with nlohmann::json.
#include "host/request_json.h"

#include <nlohmann/json.hpp>

#include "platform/term/utf8.h"

namespace host {

JsonName jsonName(std::string_view bytes) {
  JsonName name;
  if (term::isValidUtf8(bytes)) {
    name.text.assign(bytes);
    return name;
  }
  name.text = term::toUtf8(term::fromUtf8(bytes));
  static const char digits[] = "0123456789abcdef";
  name.hex.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    name.hex.push_back(digits[b >> 4]);
    name.hex.push_back(digits[b & 0xF]);
  }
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
  if (!file.hex.empty()) j["fileHex"] = file.hex;
  if (!replaces.hex.empty()) j["replacesHex"] = replaces.hex;
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

JsonSink::~JsonSink() {
  if (file_ != nullptr) std::fclose(file_);
}

bool JsonSink::openFile(const std::string& path) {
  file_ = std::fopen(path.c_str(), "ae");
  if (file_ == nullptr) return false;
  mode_ = Mode::File;
  return true;
}

void JsonSink::write(const std::string& line) {
  switch (mode_) {
    case Mode::File:
      std::fprintf(file_, "%s\n", line.c_str());
      std::fflush(file_);
      break;
    case Mode::Stdout:
      std::fprintf(stdout, "%s\n", line.c_str());
      std::fflush(stdout);
      break;
    case Mode::Buffered:
      buffer_ += line;
      buffer_ += '\n';
      break;
  }
}

void JsonSink::flushBuffered() {
  if (buffer_.empty()) return;
  std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
  std::fflush(stdout);
  buffer_.clear();
}

}  // namespace host
