// The temporary directory tree of the tests.
#include "tests/common/temp_tree_fixture.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace velmo_test {

// Makes a uniquely named directory under the system's temporary one, fills it on request and
// removes it in the destructor. root_ is set once here, and the add methods build their paths from
// it. mkdtemp creates the directory for its owner alone, hence the chmod to 0755.
TempTree::TempTree() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmo-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  ::chmod(pattern.c_str(), 0755);
  root_ = std::filesystem::canonical(pattern).string() + "/";
}

TempTree::~TempTree() {
  std::error_code ignored;
  // Give back the owner's rights on every directory first, so that what a test made
  // read-only or unsearchable can be removed.
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  // The iterator enters a directory only on the next increment, so the rights added in the loop
  // body come in time.
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Links are left out because permissions() follows them and would change a directory outside
    // the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(root_, ignored);
}

std::string TempTree::addFile(const std::string& relative, const std::string& content,
                              mode_t permissions) const {
  // The old file is unlinked, not overwritten, so a read-only one can be replaced and a link's
  // target stays as it is.
  const std::string full = path(relative);
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  ::unlink(full.c_str());
  {
    std::ofstream out(full, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
      throw std::runtime_error("cannot write " + full);
    }
  }
  ::chmod(full.c_str(), permissions);
  return full;
}

std::string TempTree::addDirectory(const std::string& relative) const {
  std::string full = path(relative);
  std::filesystem::create_directories(full);
  ::chmod(full.c_str(), 0755);
  if (full.empty() || full.back() != '/') {
    full += '/';
  }
  return full;
}

}  // namespace velmo_test
