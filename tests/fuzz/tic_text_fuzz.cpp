// The TIC text of arbitrary names, tags, descriptions and passwords: either refused, or
// every line ended by CR LF with no other carriage return or line feed, no line longer than
// 255 characters, the keywords in their order, and the Seenby lines in address order.
//
// Input: five texts, each a length byte and its bytes (tag, file name, password, short
// description, area description), then the long description.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "hatch/tic_file.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using fuzztest::require;

std::string take(std::string_view& input) {
  if (input.empty()) {
    return {};
  }
  const std::size_t count = static_cast<unsigned char>(input[0]);
  input.remove_prefix(1);
  const std::string piece(input.substr(0, count));
  input.remove_prefix(piece.size());
  return piece;
}

// The order in which keywords may follow each other; a keyword that repeats stays in place.
const std::vector<std::string> ORDER = {
    "Area", "Areadesc", "Origin",   "From",    "To",  "File", "Lfile",  "Size", "Date",
    "Desc", "Ldesc",    "Replaces", "Created", "Crc", "Path", "Seenby", "Pw"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  hatch::TicRecord record;
  record.area = take(input);
  record.fileName = take(input);
  nodeconfig::Link to;
  to.aka = nodeconfig::FtnAddress{2, static_cast<std::uint16_t>(size), 1, 0};
  to.password = take(input);
  record.shortDesc = take(input);
  record.areaDesc = take(input);
  record.longDesc = std::string(input);
  record.origin = nodeconfig::FtnAddress{2, 5020, static_cast<std::uint16_t>(size * 7), 0};
  record.recipients = {to.aka, nodeconfig::FtnAddress{1, 2, 3, static_cast<std::uint16_t>(size)}};
  record.replaces = {record.fileName};
  record.hatchTime = static_cast<std::int64_t>(size) * 1000003;
  std::string text;
  const int result = hatch::ticText(record, to, text);
  if (result != hatch::TIC_OK) {
    require((result == hatch::TIC_LINE_TOO_LONG || result == hatch::TIC_BAD_TEXT) && text.empty());
    return 0;
  }
  std::size_t at = 0;
  std::size_t rank = 0;
  std::string lastSeenby;
  nodeconfig::FtnAddress previous{};
  bool anySeenby = false;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    require(end != std::string::npos);
    const std::string line = text.substr(at, end - at);
    require(line.find_first_of("\r\n") == std::string::npos);
    require(line.size() <= hatch::TIC_LINE_LIMIT);
    const std::string keyword = line.substr(0, line.find(' '));
    std::size_t k = rank;
    while (k < ORDER.size() && ORDER[k] != keyword) {
      ++k;
    }
    require(k < ORDER.size());
    rank = k;
    if (keyword == "Seenby") {
      nodeconfig::FtnAddress address;
      std::string error;
      require(nodeconfig::parseFtnAddress(line.substr(7), address, error));
      require(!anySeenby || previous < address);
      previous = address;
      anySeenby = true;
    }
    at = end + 2;
  }
  require(anySeenby);
  return 0;
}
