// Names and texts made safe to show on an operator's terminal.
#include "platform/term/shown_text.h"

namespace term {

std::string shownText(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const NameUnit unit = nameUnitAt(text, pos);
    if (unit.standAlone || mustBeEscaped(unit.ch)) {
      out.push_back('?');
    } else {
      out.append(text.substr(pos, unit.bytes));
    }
    pos += unit.bytes;
  }
  return out;
}

}  // namespace term
