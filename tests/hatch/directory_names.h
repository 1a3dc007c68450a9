// What a directory of a test holds: its names besides "." and "..", in no set order.
#pragma once

#include <dirent.h>

#include <string>
#include <vector>

namespace hatch_test {

inline std::vector<std::string> namesIn(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(directory.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") {
        names.push_back(name);
      }
    }
    ::closedir(d);
  }
  return names;
}

}  // namespace hatch_test
