// The switch list: its visible entry is the terminal's title. Adding an entry sets the title
// to the entry's text; removing the last entry gives the terminal its previous title back.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/pm/window.h"
#include "platform/term/codepage.h"
#include "platform/term/utf8.h"

namespace pm::detail {
namespace {

// The title shown for an entry: its text up to the NUL (at most MAXNAMEL bytes), each byte
// through the code page like every other text, so that no byte acts as a control.
std::string titleOf(const SWCNTRL& entry) {
  const std::size_t n = strnlen(entry.szSwtitle, MAXNAMEL);
  const term::Codepage& cp = term::Codepage::active();
  std::string utf8;
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t ch = cp.toUnicode(static_cast<unsigned char>(entry.szSwtitle[i]));
    term::appendUtf8(utf8, term::isControl(ch) ? U'?' : ch);
  }
  return utf8;
}

void showTitle() {
  System& s = sys();
  if (s.display == nullptr) {
    return;
  }
  if (s.switchEntries.empty()) {
    s.display->restoreTitle();
  } else {
    s.display->setTitle(titleOf(s.switchEntries.back().control));
  }
}

}  // namespace
}  // namespace pm::detail

using pm::detail::sys;

HSWITCH WinAddSwitchEntry(PSWCNTRL entry) {
  if (entry == nullptr) {
    return 0;
  }
  pm::detail::System& s = sys();
  pm::detail::SwitchEntry e;
  e.handle = s.nextSwitch++;
  e.control = *entry;
  e.control.szSwtitle[MAXNAMEL] = '\0';
  s.switchEntries.push_back(e);
  pm::detail::showTitle();
  return e.handle;
}

HSWITCH WinQuerySwitchHandle(HWND hwnd, PID) {
  for (const auto& e : sys().switchEntries) {
    if (e.control.hwnd == hwnd) {
      return e.handle;
    }
  }
  return 0;
}

ULONG WinRemoveSwitchEntry(HSWITCH handle) {
  auto& entries = sys().switchEntries;
  const auto it =
      std::find_if(entries.begin(), entries.end(),
                   [handle](const pm::detail::SwitchEntry& e) { return e.handle == handle; });
  if (handle == 0 || it == entries.end()) {
    return 1;
  }
  entries.erase(it);
  pm::detail::showTitle();
  return 0;
}
