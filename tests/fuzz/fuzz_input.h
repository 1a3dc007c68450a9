// The fuzz targets' common input readers and their check: require() stops the run on a
// broken promise, take() and byteAt() read the input from the front.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string_view>

namespace fuzztest {

// Aborts, so that libFuzzer keeps the input, when a promise does not hold.
inline void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// Takes `count` bytes from the front of the input (fewer when it runs out).
inline std::string_view take(std::string_view& input, std::size_t count) {
  const std::string_view piece = input.substr(0, count);
  input.remove_prefix(piece.size());
  return piece;
}

// The next byte of the input, 0 once it has run out.
inline unsigned byteAt(std::string_view& input) {
  const std::string_view b = take(input, 1);
  return b.empty() ? 0 : static_cast<unsigned char>(b[0]);
}

}  // namespace fuzztest
