// A temporary directory tree for tests that need real files: area directories, files to
// hatch, replaced files, scratch folders of the figures. Removed with everything in it when
// the fixture goes, read-only and unsearchable entries included.
#pragma once

#include <sys/types.h>

#include <string>

namespace velmo_test {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The root with its trailing "/". It is the real path (no link on the way), so that paths
  // the code under test computes compare equal, and every user may search it, so that an
  // unprivileged child reaches its files.
  const std::string& root() const { return root_; }
  // The root without its trailing "/".
  std::string path() const { return root_.substr(0, root_.size() - 1); }
  // The absolute path of `relative` inside the tree ("" gives the root with its "/").
  std::string path(const std::string& relative) const { return root_ + relative; }
  std::string operator/(const std::string& relative) const { return path(relative); }
  // Creates or replaces the file (and its directories) with exactly these bytes and
  // permissions; returns its path.
  std::string addFile(const std::string& relative, const std::string& content = "",
                      mode_t permissions = 0644) const;
  // Creates the directory (and its parents), searchable by every user; returns its path with
  // a trailing "/".
  std::string addDirectory(const std::string& relative) const;

 private:
  std::string root_;  // ends in "/"
};

}  // namespace velmo_test
