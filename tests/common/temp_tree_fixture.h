// A temporary directory tree for tests that need real files: area directories, files to
// hatch, replaced files. Removed with everything in it when the fixture goes.
#pragma once

#include <string>

namespace velmo_test {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The absolute path of `relative` inside the tree ("" gives the root with its "/").
  std::string path(const std::string& relative) const;
  // Creates the file (and its directories) with the given content; returns its path.
  std::string addFile(const std::string& relative, const std::string& content = "");
  // Creates the directory (and its parents); returns its path with a trailing "/".
  std::string addDirectory(const std::string& relative);

 private:
  std::string root_;  // ends in "/"
};

}  // namespace velmo_test
