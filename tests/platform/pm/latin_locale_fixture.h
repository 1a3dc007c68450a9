// A single-byte locale for the letter-case tests: ISO-8859-1, in which the C library's tolower
// and toupper change the bytes 0xC0-0xFE. The window system's letter case must not follow it:
// its texts are bytes of the code page, not of the locale's character set.
#pragma once

#include <string>

#include "tests/common/temp_tree_fixture.h"

namespace velmo_test {

// Builds the locale with localedef into a temporary tree that LOCPATH names and makes it
// the process's LC_CTYPE while the object lives; the previous LC_CTYPE and LOCPATH come back
// when it goes.
class LatinLocale {
 public:
  LatinLocale();
  ~LatinLocale();
  LatinLocale(const LatinLocale&) = delete;
  LatinLocale& operator=(const LatinLocale&) = delete;

  // True when the locale is in force and folds 0xC4 and 0xE4 together; false when it could not
  // be built here (no localedef or no locale sources).
  bool active() const { return active_; }

 private:
  TempTree dir_;  // the built locale; removed when the object goes
  std::string previousCtype_;
  std::string previousLocpath_;
  bool hadLocpath_ = false;
  bool active_ = false;
};

}  // namespace velmo_test
