// Loading, checking and looking up the served areas.
#include "host/areas.h"

#include <fstream>
#include <utility>

#include "host/wire.h"
#include "nodeconfig/area_rules.h"

namespace host {

static_assert(nodeconfig::AREA_TAG_LIMIT == TAG_BUFFER - 1 &&
                  nodeconfig::DIRECTORY_ANSWER_LIMIT == DIRECTORY_LIMIT - 1,
              "the served areas' limits are the child's receiving buffers");

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

std::string AreaList::add(const std::string& tag, const std::string& directory,
                          const std::string& base) {
  std::string error = nodeconfig::areaTagError(tag);
  if (!error.empty()) {
    return error;
  }
  std::string answer = nodeconfig::directoryAnswer(tag, directory, base, error);
  if (!error.empty()) {
    return error;
  }
  areas_.push_back({tag, std::move(answer)});
  return {};
}

std::string AreaList::addFromFile(const std::string& path, const std::string& base) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return "cannot read the area list " + path;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::size_t start = 0;
    while (start < line.size() && isBlank(line[start])) {
      ++start;
    }
    if (start == line.size() || line[start] == '#') {
      continue;
    }
    std::size_t tagEnd = start;
    while (tagEnd < line.size() && !isBlank(line[tagEnd])) {
      ++tagEnd;
    }
    std::size_t dirStart = tagEnd;
    while (dirStart < line.size() && isBlank(line[dirStart])) {
      ++dirStart;
    }
    std::size_t dirEnd = line.size();
    while (dirEnd > dirStart && isBlank(line[dirEnd - 1])) {
      --dirEnd;
    }
    const std::string error =
        add(line.substr(start, tagEnd - start), line.substr(dirStart, dirEnd - dirStart), base);
    if (!error.empty()) {
      return path + ":" + std::to_string(number) + ": " + error;
    }
  }
  return {};
}

const Area* AreaList::find(const std::string& tag) const {
  for (const Area& area : areas_) {
    if (nodeconfig::sameTag(area.tag, tag)) {
      return &area;
    }
  }
  return nullptr;
}

}  // namespace host
