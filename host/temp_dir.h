// A fresh temporary directory that is removed with everything in it, unless kept.
#pragma once

#include <string>

namespace host {

class TempDir {
 public:
  TempDir() = default;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  // Creates $TMPDIR/PREFIX.XXXXXX (or under /tmp); false and `error` set on failure.
  bool create(const std::string& prefix, std::string& error);
  void keep() { keep_ = true; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool keep_ = false;
};

}  // namespace host
