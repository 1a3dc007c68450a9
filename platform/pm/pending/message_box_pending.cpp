// Placeholder for the message box until its own file is in the tree: the box is recorded and
// answered by the responder, or with its cancel answer.
#include "platform/pm/window.h"

ULONG WinMessageBox(HWND parent, HWND owner, PCSZ text, PCSZ caption, ULONG id, ULONG style) {
  pm::MessageBoxRecord record;
  record.parent = parent;
  record.owner = owner;
  record.text = text != nullptr ? text : "";
  record.hasCaption = caption != nullptr;
  record.caption = caption != nullptr ? caption : "";
  record.id = id;
  record.style = style;
  auto& s = pm::detail::sys();
  record.result = s.messageBoxResponder ? s.messageBoxResponder(record) : MBID_ERROR;
  s.journal.messageBoxes.push_back(record);
  return record.result;
}
