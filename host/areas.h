// The areas the host serves: tags in the order given, each with its directory.
#pragma once

#include <string>
#include <vector>

#include "nodeconfig/area_rules.h"

namespace host {

struct Area {
  std::string tag;
  std::string directory;  // absolute, ending in "/"
};

class AreaList {
 public:
  // Adds one area. The directory is made absolute against `base` (the host's working
  // directory) and given its trailing "/". Returns an empty string, or why the area is refused:
  // an empty tag, a tag over 79 characters, one holding a blank or control byte, or a
  // directory whose answer would exceed 258 characters.
  std::string add(const std::string& tag, const std::string& directory, const std::string& base);

  // Reads "TAG DIRECTORY" lines (blank lines and lines starting with "#" are skipped; the
  // directory is the rest of the line, trailing blanks dropped). Errors name the line.
  std::string addFromFile(const std::string& path, const std::string& base);

  // The directory of `tag`, letter case ignored; nullptr when there is no such area.
  const Area* find(const std::string& tag) const;

  const std::vector<Area>& areas() const { return areas_; }

 private:
  std::vector<Area> areas_;
};

// `path` made absolute against `base` when it is relative ("." and ".." kept as they are).
using nodeconfig::absoluteAgainst;

}  // namespace host
