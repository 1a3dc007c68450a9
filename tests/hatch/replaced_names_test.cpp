// The names of a request's Repl field.
#include "hatch/replaced_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ReplacedNames, TheFieldSplitsAsTheDialogsNameListSplitsIt) {
  struct Case {
    const char* replaces;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"", {}},
      {"OLD.ZIP", {"OLD.ZIP"}},
      {"  A.ZIP   B.ZIP ", {"A.ZIP", "B.ZIP"}},
      {"\"two words.zip\" C.ZIP", {"two words.zip", "C.ZIP"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hatch::replacedNames(c.replaces), c.names) << c.replaces;
  }
}

}  // namespace
