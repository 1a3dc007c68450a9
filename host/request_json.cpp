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
