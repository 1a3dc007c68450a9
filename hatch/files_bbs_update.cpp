// Changing an area's FILES.BBS: the edit of the list's bytes and its replacement on disk.
#include "hatch/files_bbs_update.h"

namespace hatch {

const std::string& listedDescription(const std::string& shortDesc, const std::string& longDesc) {
  return longDesc.empty() ? shortDesc : longDesc;
}

int editFilesBbs(std::string_view, const nodeconfig::BbsSettings&, const FilesBbsEntry*,
                 const std::vector<std::string>&, std::string& newList) {
  newList.clear();
  return BBS_UPDATE_WRITE_FAILED;
}

int updateFilesBbs(const std::string&, const nodeconfig::BbsSettings&, const FilesBbsEntry*,
                   const std::vector<std::string>&, int& error, std::string& failedPath) {
  error = 0;
  failedPath.clear();
  return BBS_UPDATE_WRITE_FAILED;
}

const char* filesBbsUpdateMessage(int) { return "not implemented"; }

}  // namespace hatch
