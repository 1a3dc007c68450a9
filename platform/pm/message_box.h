// The message box as the window system's own windows use it.
#pragma once

#include <cstddef>

#include "platform/pm/pm.h"

namespace pm::detail {

// WinMessageBox whose text from byte `nameAt` on is a name: the file system's bytes, shown as
// the file dialog shows names (UTF-8 in a UTF-8 locale, a stray byte as its stand-in, broken
// only between whole characters); std::string::npos or an offset past the end for none.
ULONG messageBoxWithName(HWND parent, HWND owner, PCSZ text, PCSZ caption, ULONG id, ULONG style,
                         std::size_t nameAt);

}  // namespace pm::detail
