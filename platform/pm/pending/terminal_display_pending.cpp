// Placeholder for the terminal display until its own file is in the tree: no terminal.
#include <memory>

#include "platform/term/display.h"

namespace term {

std::unique_ptr<Display> openTerminalDisplay() { return nullptr; }

}  // namespace term
