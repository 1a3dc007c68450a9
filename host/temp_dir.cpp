// Creating and removing the host's temporary directories.
#include "host/temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace host {

// Makes a uniquely named directory and removes its whole tree on destruction. The path is stored
// only after creation succeeds, so a failed or unused object removes nothing.
TempDir::~TempDir() {
  if (path_.empty() || keep_) {
    return;
  }
  // With an error_code, a failed removal does not throw a filesystem_error out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool TempDir::create(const std::string& prefix, std::string& error) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
  if (pattern.back() != '/') {
    pattern.push_back('/');
  }
  pattern += prefix + ".XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    error = "cannot create a temporary directory " + pattern + ": " + std::strerror(errno);
    return false;
  }
  path_ = buffer.data();
  return true;
}

}  // namespace host
