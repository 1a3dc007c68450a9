// The wire's number coding: exact bytes for both widths, and the round trip.
#include "link/little_endian.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Checks the encoding and decoding of four-byte and two-byte numbers against fixed byte tables.
// Each value is encoded into a buffer with marker bytes on both sides, compared byte by byte, and
// decoded again from the table's bytes, so the two directions are tested independently.
TEST(LittleEndianTest, FourByteNumbersLeastSignificantFirst) {
  struct Case {
    std::uint32_t value;
    std::array<unsigned char, 4> bytes;
  };
  const Case cases[] = {
      {0x00000000U, {0x00, 0x00, 0x00, 0x00}}, {0x12345678U, {0x78, 0x56, 0x34, 0x12}},
      {0xFFFFFFFFU, {0xFF, 0xFF, 0xFF, 0xFF}}, {0x80000001U, {0x01, 0x00, 0x00, 0x80}},
      {0x00FF00FEU, {0xFE, 0x00, 0xFF, 0x00}},
  };
  for (const Case& c : cases) {
    // The number goes to indexes 1 to 4; 0xAA at 0 and 5 must survive, or the encoder wrote too
    // far.
    std::array<unsigned char, 6> out{0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    encodeU32(out.data() + 1, c.value);
    EXPECT_EQ(out[0], 0xAA) << c.value;
    EXPECT_EQ(out[5], 0xAA) << c.value;
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(out[i + 1], c.bytes[i]) << c.value << " byte " << i;
    }
    EXPECT_EQ(decodeU32(c.bytes.data()), c.value);
  }
}

TEST(LittleEndianTest, TwoByteNumbersLeastSignificantFirst) {
  struct Case {
    std::uint16_t value;
    std::array<unsigned char, 2> bytes;
  };
  const Case cases[] = {
      {0x0000, {0x00, 0x00}},
      {0x1234, {0x34, 0x12}},
      {0xFFFF, {0xFF, 0xFF}},
      {0x8001, {0x01, 0x80}},
  };
  for (const Case& c : cases) {
    std::array<unsigned char, 4> out{0xAA, 0xAA, 0xAA, 0xAA};
    encodeU16(out.data() + 1, c.value);
    EXPECT_EQ(out[0], 0xAA) << c.value;
    EXPECT_EQ(out[3], 0xAA) << c.value;
    EXPECT_EQ(out[1], c.bytes[0]) << c.value;
    EXPECT_EQ(out[2], c.bytes[1]) << c.value;
    // Decodes the table's bytes, not out, so an encoder error cannot hide here.
    EXPECT_EQ(decodeU16(c.bytes.data()), c.value);
  }
}

}  // namespace
