// UTF-8 into the run's code page.
#include "hatch/codepage_text.h"

namespace hatch {

std::string utf8ToCodepage(const term::Codepage&, std::string_view) { return {}; }

}  // namespace hatch
