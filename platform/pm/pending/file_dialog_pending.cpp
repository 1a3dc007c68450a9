// Placeholder for the file dialog until its own files are in the tree: the request is
// recorded and answered by the responder, or cancelled.
#include <cstring>

#include "platform/pm/window.h"

HWND WinFileDlg(HWND, HWND, PFILEDLG fileDlg) {
  if (fileDlg == nullptr) {
    return 0;
  }
  auto& s = pm::detail::sys();
  s.journal.fileDialogs.push_back(*fileDlg);
  if (s.fileDialogResponder) {
    return s.fileDialogResponder(*fileDlg);
  }
  fileDlg->lReturn = DID_CANCEL;
  return 1;
}

BOOL WinFreeFileDlgList(PAPSZ list) {
  if (list == nullptr) {
    return TRUE;
  }
  PSZ* entries = *list;
  for (std::size_t i = 0; entries[i] != nullptr; ++i) {
    delete[] entries[i];
  }
  delete[] entries;
  return TRUE;
}

namespace pm {

PAPSZ makeFileDlgList(const std::vector<std::string>& paths) {
  auto* entries = new PSZ[paths.size() + 1];
  for (std::size_t i = 0; i < paths.size(); ++i) {
    entries[i] = new char[paths[i].size() + 1];
    std::memcpy(entries[i], paths[i].c_str(), paths[i].size() + 1);
  }
  entries[paths.size()] = nullptr;
  return reinterpret_cast<PAPSZ>(entries);
}

}  // namespace pm
