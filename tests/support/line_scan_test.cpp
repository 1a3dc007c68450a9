// The line-start scan in both its vector widths: on runs of every length up to a few blocks,
// with line feeds and wanted bytes at every distance from the blocks' edges, it finds
// exactly the line feed a byte-by-byte reading of its contract finds.
#include "platform/dos/line_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The contract read one byte at a time.
ULONG plainScan(const std::string& data, ULONG from, const LineStartSearch& search,
                bool* endsAtLineFeed) {
  *endsAtLineFeed = false;
  const auto filled = static_cast<ULONG>(data.size());
  for (ULONG p = from; p < filled; ++p) {
    if (data[p] != '\n') {
      continue;
    }
    if (p + 1 == filled) {
      *endsAtLineFeed = true;
      return filled;
    }
    if (search.wanted(data[p + 1])) {
      return p + 1;
    }
  }
  return filled;
}

class LineScanTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (lineScanUsesAvx2(GetParam()) != GetParam()) {
      GTEST_SKIP() << "no AVX2 on this processor";
    }
  }
  void TearDown() override { lineScanUsesAvx2(true); }
};

TEST_P(LineScanTest, FindsWhatAPlainReadingFinds) {
  const LineStartSearch searches[] = {
      {0x20, 't', '\r'},  // a letter in either case, carriage returns looked at closely
      {0, 'T', 'T'},      // one exact byte
      {0, '\x80', '\r'},  // a byte above 127
  };
  // Byte sequences from a fixed generator, dense in line feeds and wanted bytes so that
  // hits fall at every offset within and across blocks; also runs with no line feed at all.
  uint32_t seed = 99;
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1664525U + 1013904223U;
    return (seed >> 8) % n;
  };
  const char alphabet[] = "\n\n\rtTxX \x80\x0C";
  for (const LineStartSearch& search : searches) {
    for (int round = 0; round < 3000; ++round) {
      const uint32_t length = next(140);
      std::string data;
      const bool noLineFeeds = round % 10 == 0;
      for (uint32_t i = 0; i < length; ++i) {
        char b = alphabet[next(sizeof alphabet - 1)];
        if (noLineFeeds && b == '\n') {
          b = 'x';
        }
        if (round % 3 == 0 && next(8) != 0) {
          b = 'x';  // long stretches without anything to find
        }
        data += b;
      }
      const auto from = length == 0 ? 0U : static_cast<ULONG>(next(length));
      bool expectedEnd = false;
      const ULONG expected = plainScan(data, from, search, &expectedEnd);
      bool end = true;
      const ULONG found = findWantedLineStart(data.data(), from, static_cast<ULONG>(data.size()),
                                              search, &end);
      ASSERT_EQ(found, expected) << "round " << round << ", from " << from;
      ASSERT_EQ(end, expectedEnd) << "round " << round << ", from " << from;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, LineScanTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? std::string("Avx2") : std::string("Sse2");
                         });

}  // namespace
