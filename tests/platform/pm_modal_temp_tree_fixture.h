// A temporary directory for the file dialog's tests, removed with its contents at the end.
#pragma once

#include <string>

namespace velmo_test {

class ModalTempTree {
 public:
  ModalTempTree();
  ~ModalTempTree();
  ModalTempTree(const ModalTempTree&) = delete;
  ModalTempTree& operator=(const ModalTempTree&) = delete;

  // The absolute path of `relative` inside the tree ("" gives the root, without "/").
  std::string path(const std::string& relative = "") const;
  // Creates the file (and its directories); returns its path.
  std::string addFile(const std::string& relative, const std::string& content = "");
  // Creates the directory (and its parents); returns its path.
  std::string addDirectory(const std::string& relative);

 private:
  std::string root_;
};

}  // namespace velmo_test
