// Placing a hatched file: copy, move or in place, with size, time and CRC-32 in one pass.
#include "hatch/file_placement.h"

namespace hatch {

int probeSource(const std::string&, std::uint64_t&, std::int64_t&, int& error) {
  error = 0;
  return PLACE_READ_FAILED;
}

int placeFile(const PlacementRequest&, PlacedFile& out) {
  out = PlacedFile{};
  return PLACE_WRITE_FAILED;
}

int removeReplacedFiles(const std::string&, const std::vector<std::string>&, const std::string&,
                        std::string& failedName, int& error) {
  failedName.clear();
  error = 0;
  return PLACE_REMOVE_FAILED;
}

const char* placementMessage(int) { return "not implemented"; }

}  // namespace hatch
