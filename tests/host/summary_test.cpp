// The end-of-run summary: one line per request handed over, refused ones apart, and why
// nothing was hatched; names shown without any byte that could drive the terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/summary.h"

namespace {

using host::HandOver;
using host::RunOutcome;

HandOver handed(const char* area, const char* file, const char* replaces, std::uint8_t flags,
                bool accepted) {
  HandOver h;
  h.request.area = area;
  h.request.file = file;
  h.request.replaces = replaces;
  h.request.flags = flags;
  h.acknowledged = accepted;
  return h;
}

TEST(Summary, LinesForEachWayARunEnds) {
  struct Case {
    const char* name;
    std::vector<HandOver> handed;
    RunOutcome outcome;
    bool unicode;
    std::vector<std::string> lines;
    int codepage = 437;
  };
  const Case cases[] = {
      {"two handed over",
       {handed("SOFTWARE", "/srv/in/VELMO10.ZIP", "VELMO09.ZIP", 0x02, true),
        handed("TEXTS", "README.TXT", "", 0x83, true)},
       RunOutcome::Normal,
       true,
       {"2 requests handed over to the processor:",
        "  SOFTWARE \u2190 VELMO10.ZIP (copy, replaces VELMO09.ZIP)",
        "  TEXTS \u2190 README.TXT (move, noloc)"}},
      {"without UTF-8",
       {handed("TEXTS", "A.TXT", "", 0x01, true)},
       RunOutcome::Normal,
       false,
       {"1 request handed over to the processor:", "  TEXTS <- A.TXT (normal)"}},
      {"a closed dialog", {}, RunOutcome::Normal, true, {"nothing hatched: the dialog was closed"}},
      {"interrupted before anything",
       {},
       RunOutcome::Interrupted,
       true,
       {"velmo was interrupted; nothing hatched"}},
      {"refused, then a fatal stop",
       {handed("SOFTWARE", "X.ZIP", "", 0x02, true), handed("TEXTS", "Y.ZIP", "", 0x02, false)},
       RunOutcome::Abnormal,
       true,
       {"1 request handed over to the processor:", "  SOFTWARE \u2190 X.ZIP (copy)",
        "refused by the processor, not hatched:", "  TEXTS \u2190 Y.ZIP (copy)",
        "velmo ended abnormally after handing these over"}},
      {"a name with terminal sequences",
       {handed("A", "/x/\x1b]2;owned\x07.zip", "", 0x02, true)},
       RunOutcome::Normal,
       false,
       {"1 request handed over to the processor:", "  A <- ?]2;owned?.zip (copy)"}},
      {"an area in 866, names with a C1 control (its two bytes stand alone) and a byte outside "
       "UTF-8",
       {handed("\x94\x80\x89\x8b", "/x/caf\xc3\xa9\xc2\x9b\xff.zip",
               "OLD\xc2\x9b"
               "1.ZIP",
               0x02, true)},
       RunOutcome::Normal,
       true,
       {"1 request handed over to the processor:",
        "  \u0424\u0410\u0419\u041b \u2190 caf\u00e9???.zip (copy, replaces OLD??1.ZIP)"},
       866},
      {"names with bidirectional formatting characters, which would reorder the line",
       {handed("A", "/x/A\u202Eexe.piz", "\u2066OLD\u2069.ZIP \u200FB\u061C\u200E", 0x02, true)},
       RunOutcome::Normal,
       true,
       {"1 request handed over to the processor:",
        "  A \u2190 A?exe.piz (copy, replaces ?OLD?.ZIP ?B?"
        "?)"}},
      {"an area in 866 and a Latin name on a terminal that is not UTF-8",
       {handed("\x94\x80\x89\x8b", "caf\xc3\xa9.zip", "", 0x02, true)},
       RunOutcome::Normal,
       false,
       {"1 request handed over to the processor:", "  ???? <- caf?.zip (copy)"},
       866},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const term::Codepage* page = term::Codepage::byNumber(c.codepage);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(host::summaryLines(c.handed, c.outcome, *page, c.unicode), c.lines);
  }
}

}  // namespace
