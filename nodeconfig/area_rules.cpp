// The limits of served areas, the comparison of tags and absolute directories.
#include "nodeconfig/area_rules.h"

#include "platform/dos/ascii_case.h"

namespace nodeconfig {
std::string areaTagError(std::string_view tag) {
  if (tag.empty()) {
    return "empty area tag";
  }
  const std::string quoted = "area tag \"" + std::string(tag) + "\"";
  if (tag.size() > AREA_TAG_LIMIT) {
    return quoted + " is longer than " + std::to_string(AREA_TAG_LIMIT) + " characters";
  }
  for (char c : tag) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) {
      return quoted + " holds a blank or a control character";
    }
  }
  return {};
}

std::string directoryAnswer(std::string_view tag, std::string_view directory,
                            const std::string& base, std::string& error) {
  const std::string area(tag);
  if (directory.empty()) {
    error = "area " + area + " has no directory";
    return {};
  }
  if (directory.find('\0') != std::string_view::npos) {
    error = "directory of area " + area + " holds a NUL";
    return {};
  }
  std::string answer = absoluteAgainst(std::string(directory), base);
  if (answer.back() != '/') {
    answer.push_back('/');
  }
  if (answer.size() > DIRECTORY_ANSWER_LIMIT) {
    error = "directory of area " + area + " is longer than " +
            std::to_string(DIRECTORY_ANSWER_LIMIT) + " characters";
    return {};
  }
  error.clear();
  return answer;
}

bool sameTag(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) {
      return false;
    }
  }
  return true;
}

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

}  // namespace nodeconfig
