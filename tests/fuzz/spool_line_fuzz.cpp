// velmo-hatch's reading of spool and failed-file lines on arbitrary bytes: no access outside
// its buffers, no exception, and the promises that the failed file and --requeue rest on: a
// failed entry is one JSON object on one line holding the reason; a request read from a line
// comes back whole from its failed entry through --requeue; a message holding the line's bytes
// shows no control character and fits 80 columns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hatch/failed_file.h"
#include "hatch/report.h"
#include "hatch/spool_request.h"
#include "platform/term/codepage.h"
#include "platform/term/utf8.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using fuzztest::require;

bool sameRequest(const hatch::SpoolRequest& a, const hatch::SpoolRequest& b) {
  return a.area == b.area && a.file == b.file && a.replaces == b.replaces &&
         a.shortDesc == b.shortDesc && a.longDesc == b.longDesc && a.type == b.type &&
         a.noloc == b.noloc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const term::Codepage& page = *term::Codepage::byNumber(866);

  hatch::SpoolRequest request;
  std::string error;
  const bool isRequest = hatch::parseSpoolRequest(line, page, request, error);
  require(isRequest || !error.empty());

  for (const bool maybeHatched : {false, true}) {
    const std::string entry = hatch::failedEntry(line, "reason", maybeHatched);
    require(entry.find('\n') == std::string::npos && entry.front() == '{');
    require(entry.find("\"failure\":\"reason\"") != std::string::npos);
    std::string back;
    const bool requeued = hatch::requeueable(entry, back);
    if (maybeHatched) {
      require(!requeued);
    }
    if (requeued) {
      hatch::SpoolRequest again;
      std::string againError;
      // A line that was a request is one again, unchanged; one that was none stays none.
      require(hatch::parseSpoolRequest(back, page, again, againError) == isRequest);
      require(!isRequest || sameRequest(request, again));
    }
  }

  const std::string shown = hatch::shownText(line);
  for (const char32_t ch : term::fromUtf8(shown)) {
    require(!term::isControl(ch));
  }
  for (const std::string& fitted : hatch::fitLines("spool:1: failed: " + shown)) {
    require(term::nameCells(fitted) <= hatch::REPORT_WIDTH);
  }
  return 0;
}
