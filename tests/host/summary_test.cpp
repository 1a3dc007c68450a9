// The end-of-run summary: one line per request handed over, refused ones apart, and why
// nothing was hatched; names shown without any byte that could drive the terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/summary.h"

namespace {

using host::HandedRequest;
using host::RunOutcome;

HandedRequest handed(const char* area, const char* file, const char* replaces, std::uint8_t flags,
                     bool accepted) {
  HandedRequest h;
  h.request.area = area;
  h.request.file = file;
  h.request.replaces = replaces;
  h.request.flags = flags;
  h.accepted = accepted;
  return h;
}

TEST(Summary, LinesForEachWayARunEnds) {
  struct Case {
    const char* name;
    std::vector<HandedRequest> handed;
    RunOutcome outcome;
    bool unicode;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"two handed over",
       {handed("SOFTWARE", "/srv/in/VELMO10.ZIP", "VELMO09.ZIP", 0x02, true),
        handed("TEXTS", "README.TXT", "", 0x83, true)},
       RunOutcome::Normal,
       true,
       {"2 requests handed over to the processor:", "  SOFTWARE \u2190 VELMO10.ZIP (copy, replaces VELMO09.ZIP)",
        "  TEXTS \u2190 README.TXT (move, noloc)"}},
      {"without UTF-8", {handed("TEXTS", "A.TXT", "", 0x01, true)}, RunOutcome::Normal, false,
       {"1 request handed over to the processor:", "  TEXTS <- A.TXT (normal)"}},
      {"a closed dialog", {}, RunOutcome::Normal, true, {"nothing hatched: the dialog was closed"}},
      {"interrupted before anything", {}, RunOutcome::Interrupted, true, {"velmo was interrupted; nothing hatched"}},
      {"refused, then a fatal stop",
       {handed("SOFTWARE", "X.ZIP", "", 0x02, true), handed("TEXTS", "Y.ZIP", "", 0x02, false)},
       RunOutcome::Abnormal,
       true,
       {"1 request handed over to the processor:", "  SOFTWARE \u2190 X.ZIP (copy)",
        "refused by the processor, not hatched:", "  TEXTS \u2190 Y.ZIP (copy)",
        "velmo ended abnormally after handing these over"}},
      {"a name with terminal sequences", {handed("A", "/x/\x1b]2;owned\x07.zip", "", 0x02, true)},
       RunOutcome::Normal, false, {"1 request handed over to the processor:", "  A <- ?]2;owned?.zip (copy)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host::summaryLines(c.handed, c.outcome, c.unicode), c.lines);
  }
}

}  // namespace
