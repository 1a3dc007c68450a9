// Before the program starts: can it drive the operator's terminal? Said in words the operator
// can act on, since the program itself can only end abnormally.
#pragma once

#include <string>

namespace host {

// Empty when the controlling terminal can be driven, or when there is no controlling
// terminal at all (nothing to check: the program then has none either). Otherwise what is
// wrong with TERM and what to try, in lines without the program's prefix.
std::string terminalProblem(const char* termName);

}  // namespace host
