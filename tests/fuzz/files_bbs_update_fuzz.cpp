// The FILES.BBS edit on arbitrary list bytes, layouts, names and descriptions: an entry is
// either refused (and nothing made) or written, the bytes from the first Ctrl-Z on stay as
// they were, and editing the edited list again changes nothing, so that a hatch repeated
// after a crash leaves the list as the first attempt did.
//
// Input: lineLength (1 byte, plus 2), contChar, contColumn (1 byte, less 1), bbsFlags
// (2 bytes), name length, the name, removed-name length, the removed name, description
// length (2 bytes), the description, then the list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "hatch/files_bbs_update.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using fuzztest::byteAt;
using fuzztest::require;
using fuzztest::take;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  nodeconfig::BbsSettings layout;
  layout.lineLength = static_cast<std::int32_t>(byteAt(input)) + 2;
  layout.contChar = static_cast<std::uint8_t>(byteAt(input));
  layout.contColumn = static_cast<std::int32_t>(byteAt(input)) - 1;
  layout.bbsFlags = static_cast<std::uint16_t>(byteAt(input) | (byteAt(input) << 8));
  hatch::FilesBbsEntry entry;
  entry.name = std::string(take(input, byteAt(input) % 32));
  entry.size = size;
  entry.mtime = static_cast<std::int64_t>(size) * 86400 * 97;
  const std::vector<std::string> removed = {std::string(take(input, byteAt(input) % 32))};
  const std::size_t descriptionLength = byteAt(input) | (byteAt(input) << 8);
  entry.description = std::string(take(input, descriptionLength % 2048));
  const std::string_view list = input;

  std::string edited = "left over";
  const int result = hatch::editFilesBbs(list, layout, &entry, removed, edited);
  if (result != hatch::BBS_UPDATE_OK) {
    require(result == hatch::BBS_UPDATE_UNLISTABLE_NAME && edited.empty());
    return 0;
  }
  require(edited.find(entry.name) != std::string::npos);
  const std::size_t tail = list.find('\x1A');
  if (tail != std::string_view::npos) {
    const std::string_view kept = list.substr(tail);
    require(edited.size() >= kept.size() &&
            std::string_view(edited).substr(edited.size() - kept.size()) == kept);
  }
  std::string again;
  require(hatch::editFilesBbs(edited, layout, &entry, removed, again) == hatch::BBS_UPDATE_OK);
  require(again == edited);
  // Taking the entry out again leaves no line of the entry's name that another edit finds.
  std::string without;
  require(hatch::editFilesBbs(edited, layout, nullptr, {entry.name}, without) ==
          hatch::BBS_UPDATE_OK);
  std::string withoutAgain;
  require(hatch::editFilesBbs(without, layout, nullptr, {entry.name}, withoutAgain) ==
          hatch::BBS_UPDATE_OK);
  require(withoutAgain == without);
  return 0;
}
