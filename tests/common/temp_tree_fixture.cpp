// The temporary directory tree of the tests.
#include "tests/dialog/temp_tree_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace velmo_test {

TempTree::TempTree() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/velmo-dlg-XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr) {
    root_ = pattern + "/";
  }
}

TempTree::~TempTree() {
  if (!root_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
}

std::string TempTree::path(const std::string& relative) const { return root_ + relative; }

std::string TempTree::addFile(const std::string& relative, const std::string& content) {
  const std::filesystem::path full(path(relative));
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary);
  out << content;
  return full.string();
}

std::string TempTree::addDirectory(const std::string& relative) {
  std::filesystem::create_directories(path(relative));
  std::string result = path(relative);
  if (result.empty() || result.back() != '/') {
    result += '/';
  }
  return result;
}

}  // namespace velmo_test
