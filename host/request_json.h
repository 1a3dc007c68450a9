// An accepted request as one JSON line (host/json_sink.h stores the lines).
#pragma once

#include <string>

#include "host/wire.h"
#include "platform/term/codepage.h"

namespace host {

// {"area":..,"file":..,"replaces":..,"shortDesc":..,"longDesc":..,"type":..,"noloc":..}
// without the line end. The area and the descriptions are code-page text, converted from
// `page` to UTF-8 (the long description keeps its line feeds). The file and the replaced
// names are the file system's bytes: written as they are when they are UTF-8; otherwise each
// byte that is not part of UTF-8 reads as U+FFFD, and "fileHex" / "replacesHex" are added
// after "noloc" with the exact bytes in hexadecimal, two lower-case digits a byte.
std::string requestJson(const HatchRequest& request, const term::Codepage& page);

// A name field as requestJson writes it: the readable text, and the hexadecimal of its bytes
// when they are not UTF-8 (empty otherwise).
struct JsonName {
  std::string text;
  std::string hex;
};
JsonName jsonName(std::string_view bytes);

}  // namespace host
