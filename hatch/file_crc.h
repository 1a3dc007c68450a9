// The CRC-32 that TIC files carry (the ISO-HDLC polynomial, as zlib's crc32 takes it), in one
// place, so that every pass over a hatched file sums it the same way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hatch {

// The CRC-32 of the bytes seen so far continued over `size` bytes at `bytes`; 0 starts a
// new sum. libdeflate's, which is more than twice as fast as zlib's over the same bytes and
// gives the same sums.
std::uint32_t crc32Continue(std::uint32_t crc, const void* bytes, std::size_t size);

}  // namespace hatch
