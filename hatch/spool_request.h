// One line of the spool as velmo-host writes it (host/request_json.h), read back: the
// request's texts in the run's code page and its names as the file system's bytes.
#pragma once

#include <string>

#include "hatch/file_placement.h"
#include "platform/term/codepage.h"

namespace hatch {

// "none", "normal", "copy" or "move".
const char* hatchTypeName(HatchType type);

struct SpoolRequest {
  std::string area;       // code-page text
  std::string file;       // the file system's bytes
  std::string replaces;   // the file system's bytes: a name list (blanks, double quotes)
  std::string shortDesc;  // code-page text
  std::string longDesc;   // code-page text, lines separated by a line feed
  // The texts as the line holds them (UTF-8), for a hatch command that takes them so.
  std::string areaUtf8, shortDescUtf8, longDescUtf8;
  HatchType type = HatchType::None;
  bool noloc = false;
};

// Reads a spool line into `out`; the texts go into `page` as codepage_text.h says. False
// with `error` saying what is wrong: not JSON, a field missing or of the wrong kind, a type
// that is none of the four, a hexadecimal name field that is not hexadecimal.
bool parseSpoolRequest(const std::string& line, const term::Codepage& page, SpoolRequest& out,
                       std::string& error);

}  // namespace hatch
