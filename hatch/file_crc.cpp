// The CRC-32 of hatched files, through libdeflate.
#include "hatch/file_crc.h"

#include <libdeflate.h>

namespace hatch {

std::uint32_t crc32Continue(std::uint32_t crc, const void* bytes, std::size_t size) {
  return libdeflate_crc32(crc, bytes, size);
}

}  // namespace hatch
