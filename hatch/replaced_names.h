// The names of a request's Repl field, split as the dialog's name list splits them.
#pragma once

#include <string>
#include <vector>

namespace hatch {

// The names of `replaces` in order: blanks separate them, double quotes group blanks into a
// name (the token reader's rule); empty names are left out.
std::vector<std::string> replacedNames(const std::string& replaces);

}  // namespace hatch
