// The start checks of the served areas.
#include "host/start_checks.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace host {

std::string areaProblem(const AreaList& areas, bool allowNoAreas) {
  if (areas.areas().empty() && !allowNoAreas) {
    return "there are no areas to serve: give them with --areas FILE or --area TAG=DIR "
           "(or --allow-no-areas, for a parent that serves none)";
  }
  for (const Area& area : areas.areas()) {
    struct stat info {};
    const std::string where = "area " + area.tag + ": its directory " + area.directory;
    if (::stat(area.directory.c_str(), &info) != 0) {
      if (errno == ENOTDIR) {
        return where + " is not a directory; correct the area list";
      }
      if (errno == ENOENT) {
        return where + " does not exist; create it, or correct the area list";
      }
      return where + " cannot be looked at (" + std::strerror(errno) +
             "); correct the area list or the directory's permissions";
    }
    if (!S_ISDIR(info.st_mode)) {
      return where + " is not a directory; correct the area list";
    }
  }
  return {};
}

}  // namespace host
