// The names of a request's Repl field.
#include "hatch/replaced_names.h"

namespace hatch {

std::vector<std::string> replacedNames(const std::string&) { return {}; }

}  // namespace hatch
