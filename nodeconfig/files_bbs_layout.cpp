// The FILES.BBS layout that FileDescPos and FileLDescString describe.
#include "nodeconfig/files_bbs_layout.h"

namespace nodeconfig {

BbsSettings filesBbsLayout(int fileDescPos, std::string_view fileLDescString) {
  BbsSettings layout;
  layout.lineLength = FILES_BBS_LINE_LENGTH;
  layout.bbsFlags = BBS_NO_COLUMNS;
  const std::string_view prefix = fileLDescString.empty() ? " " : fileLDescString;
  std::size_t lead = 0;
  while (lead < prefix.size() && (prefix[lead] == ' ' || prefix[lead] == '\t')) {
    ++lead;
  }
  if (lead == prefix.size()) {
    layout.contChar = ' ';
    layout.contColumn = fileDescPos + static_cast<int>(prefix.size());
    return layout;
  }
  layout.contChar = static_cast<std::uint8_t>(prefix[lead]);
  layout.contColumn = fileDescPos + static_cast<int>(lead);
  if (lead + 1 >= prefix.size() || prefix[lead + 1] != ' ') {
    layout.bbsFlags |= BBS_KEEP_MARKER_BLANK;
  }
  return layout;
}

}  // namespace nodeconfig
