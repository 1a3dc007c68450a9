// isListDate on arbitrary tokens, checked against the C library's formatted input with the
// same patterns: a token is a date exactly when the patterns read it whole enough and its
// numbers form a valid day of 1980-2079; a date's time falls on that day.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "support/files_bbs.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using fuzztest::require;

bool separator(char c) { return c == '.' || c == '-' || c == '/'; }

// The expected verdict, from sscanf; fills year (full), month and day for a valid date.
bool expectedDate(const char* token, int order, int& year, int& month, int& day) {
  unsigned short a = 0, b = 0, c = 0;
  char s1 = 0, s2 = 0;
  const size_t length = std::strlen(token);
  if (order == 3) {
    if (length != 6 || std::sscanf(token, "%2hu%2hu%2hu", &a, &b, &c) != 3) {
      return false;
    }
  } else if (length != 8 || std::sscanf(token, "%2hu%c%2hu%c%2hu", &a, &s1, &b, &s2, &c) != 5 ||
             !separator(s1) || !separator(s2)) {
    return false;
  }
  unsigned y = c, m = a, d = b;
  if (order == 1) {
    d = a;
    m = b;
  } else if (order >= 2) {
    y = a;
    m = b;
    d = c;
  }
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y > 99 || m < 1 || m > 12 || d < 1) {
    return false;
  }
  const unsigned last = m == 2 && y % 4 == 0 ? 29 : days[m - 1];
  if (d > last) {
    return false;
  }
  year = static_cast<int>(y >= 80 ? 1900 + y : 2000 + y);
  month = static_cast<int>(m);
  day = static_cast<int>(d);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 17) {
    return 0;
  }
  const int order = data[0] % 4;
  const std::string token(reinterpret_cast<const char*>(data + 1), size - 1);
  const time_t when = isListDate(token.c_str(), order);
  int year = 0, month = 0, day = 0;
  const bool valid = expectedDate(token.c_str(), order, year, month, day);
  require((when != 0) == valid);
  if (valid) {
    tm local{};
    require(localtime_r(&when, &local) != nullptr);
    require(local.tm_year + 1900 == year && local.tm_mon + 1 == month && local.tm_mday == day);
  }
  return 0;
}
