// The spool's UTF-8 texts in the run's code page, as TIC files and FILES.BBS lists carry
// them.
#pragma once

#include <string>
#include <string_view>

#include "platform/term/codepage.h"

namespace hatch {

// `utf8` in `page`, character by character; a control character (a line feed, say) stays
// the same byte. A character the code page has no form for, and a byte that is not valid
// UTF-8, becomes "?", the stand-in that FTN software uses, so that a description never loses
// its length or its words.
std::string utf8ToCodepage(const term::Codepage& page, std::string_view utf8);

}  // namespace hatch
