// Loading, checking and looking up the served areas.
#include "host/areas.h"

#include <fstream>

#include "host/wire.h"

namespace host {
namespace {

unsigned char lowerAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool sameTag(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(static_cast<unsigned char>(a[i])) !=
        lowerAscii(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

std::string absoluteAgainst(const std::string& path, const std::string& base) {
  if (!path.empty() && path[0] == '/') {
    return path;
  }
  std::string out = base;
  if (out.empty() || out.back() != '/') {
    out.push_back('/');
  }
  out += path;
  return out;
}

std::string AreaList::add(const std::string& tag, const std::string& directory,
                          const std::string& base) {
  if (tag.empty()) {
    return "empty area tag";
  }
  if (tag.size() > TAG_BUFFER - 1) {
    return "area tag \"" + tag + "\" is longer than " + std::to_string(TAG_BUFFER - 1) +
           " characters";
  }
  for (char c : tag) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) {
      return "area tag \"" + tag + "\" holds a blank or a control character";
    }
  }
  if (directory.empty()) {
    return "area " + tag + " has no directory";
  }
  std::string dir = absoluteAgainst(directory, base);
  if (dir.back() != '/') {
    dir.push_back('/');
  }
  if (dir.size() > DIRECTORY_LIMIT - 1) {
    return "directory of area " + tag + " is longer than " + std::to_string(DIRECTORY_LIMIT - 1) +
           " characters";
  }
  if (dir.find('\0') != std::string::npos) {
    return "directory of area " + tag + " holds a NUL";
  }
  areas_.push_back({tag, dir});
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
    if (sameTag(area.tag, tag)) {
      return &area;
    }
  }
  return nullptr;
}

}  // namespace host
