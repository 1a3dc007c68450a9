// The spool's UTF-8 texts, and the configuration's texts, in the run's code page, as TIC
// files and FILES.BBS lists carry them.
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

// A text of the node's configuration (an area's -d description) in `page`. The file is read
// as bytes, as the node's other programs read it, and a sysop who wrote it in the network's
// code page gets those bytes into the TIC unchanged: so is every text that is plain ASCII or
// not valid UTF-8. A text that is valid UTF-8 throughout and holds a character beyond ASCII
// was written in a UTF-8 editor and is converted as utf8ToCodepage converts (code-page text
// above 127 practically never forms valid UTF-8 throughout: its letters would have to fall
// into lead and continuation bytes exactly).
std::string configTextToCodepage(const term::Codepage& page, std::string_view bytes);

}  // namespace hatch
