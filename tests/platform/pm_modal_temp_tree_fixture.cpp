// A temporary directory for the file dialog's tests.
#include "tests/platform/pm_modal_temp_tree_fixture.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <stdlib.h>

namespace velmo_test {

ModalTempTree::ModalTempTree() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmo-fdlg-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable copy. The iterator range
  // leaves out the terminating zero, which is added by hand.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  // The real path, so that expected paths compare equal with what the dialog computes.
  root_ = std::filesystem::canonical(buffer.data()).string();
}

// Uses the error_code overloads, since an exception must not leave a destructor. Owner rights are
// given back first because a directory without them cannot be listed or emptied.
ModalTempTree::~ModalTempTree() {
  std::error_code ec;
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  // A directory is visited before increment() descends into it, so the rights added in the body
  // are in place when it is opened.
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::remove_all(root_, ec);
}

std::string ModalTempTree::path(const std::string& relative) const {
  // An empty name gives the root itself, without a trailing slash.
  return relative.empty() ? root_ : root_ + "/" + relative;
}

std::string ModalTempTree::addFile(const std::string& relative, const std::string& content) {
  const std::string full = path(relative);
  // Missing parents are created first, as opening an ofstream creates no directories.
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  std::ofstream out(full, std::ios::binary);
  out << content;
  return full;
}

std::string ModalTempTree::addDirectory(const std::string& relative) {
  const std::string full = path(relative);
  // Parents are created as needed, and a directory that already exists is no error.
  std::filesystem::create_directories(full);
  return full;
}

}  // namespace velmo_test
