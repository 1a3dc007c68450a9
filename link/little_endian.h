// The wire's number coding, stated once: fixed-width numbers go least significant byte
// first, written and read byte by byte over explicit shifts, whatever the host's byte order.
#pragma once

#include <cstdint>

inline std::uint16_t decodeU16(const unsigned char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1])
                                                                      << 8U);
}

inline std::uint32_t decodeU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8U |
         static_cast<std::uint32_t>(p[2]) << 16U | static_cast<std::uint32_t>(p[3]) << 24U;
}

inline void encodeU16(unsigned char* p, std::uint16_t value) {
  p[0] = static_cast<unsigned char>(value & 0xFFU);
  p[1] = static_cast<unsigned char>(value >> 8U);
}

inline void encodeU32(unsigned char* p, std::uint32_t value) {
  for (unsigned i = 0; i < 4; ++i) {
    p[i] = static_cast<unsigned char>(value >> (8U * i));
  }
}
