// The options and links of a FileArea line, and of FileAreaDefaults, which gives the same
// options to the FileArea lines after it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nodeconfig/ftn_address.h"

namespace nodeconfig {

// A link as a FileArea line names it, before it is looked up among the Link blocks.
struct NamedLink {
  FtnAddress address;
  bool readOnly = false;
  bool writeOnly = false;
  bool mandatory = false;
  bool isDefault = false;
};

// What the options say about an area. FileAreaDefaults fills one; a FileArea line starts
// from a copy of it and its own options override: -a and -d replace, -pass sets, and a link
// named again takes the flags written after it this time.
struct FileAreaOptions {
  bool pass = false;                       // -pass
  std::optional<FtnAddress> origin;        // -a
  std::optional<std::string> description;  // -d
  std::vector<NamedLink> links;            // in the order first named
};

// Splits a line's arguments at blanks and tabs; double quotes group blanks into one word and
// are removed. False, with `error`, for a quote that is not closed.
bool splitWords(std::string_view text, std::vector<std::string>& words, std::string& error);

// Applies `words` (the options and links of one line) to `options`. Options of other
// programs are passed over, with their values where they take one. False, with `error` saying
// what is wrong: an option without its value, a malformed address, a link flag before any
// link.
bool applyFileAreaOptions(const std::vector<std::string>& words, FileAreaOptions& options,
                          std::string& error);

}  // namespace nodeconfig
