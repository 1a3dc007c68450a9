// The names of a request's Repl field, read with the dialog's own name list.
#include "hatch/replaced_names.h"

#include "support/name_list.h"

namespace hatch {

std::vector<std::string> replacedNames(const std::string& replaces) {
  std::vector<std::string> names;
  // A read-only list walks a text in place; it only reads through the pointer.
  NameList list(const_cast<char*>(replaces.c_str()), 0, 0);
  for (const char* name = list.firstName(); name != nullptr; name = list.nextName()) {
    if (name[0] != '\0') {
      names.emplace_back(name);
    }
  }
  return names;
}

}  // namespace hatch
