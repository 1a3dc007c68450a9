// The end-of-run summary for the operator.
#include "host/summary.h"

#include "host/request_json.h"
#include "platform/term/shown_text.h"
#include "platform/term/utf8.h"

namespace host {
namespace {

std::string shownFile(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return term::shownText(name.empty() ? path : name);
}

// For a terminal that is not UTF-8: every character beyond ASCII as "?", so that no 8-bit
// byte reaches it. `text` is valid UTF-8.
std::string asciiOnly(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const term::NameUnit unit = term::nameUnitAt(text, pos);
    if (unit.bytes == 1 && !unit.standAlone) {
      out.push_back(text[pos]);
    } else {
      out.push_back('?');
    }
    pos += unit.bytes;
  }
  return out;
}

std::string requestLine(const HatchRequest& r, const term::Codepage& page, bool unicode) {
  std::string line = "  " + term::codepageToUtf8(page, r.area, false) +
                     (unicode ? " \u2190 " : " <- ") + shownFile(r.file) + " (" +
                     hatchTypeName(r.flags);
  if ((r.flags & HATCH_NOLOC) != 0) {
    line += ", noloc";
  }
  if (!r.replaces.empty()) {
    line += ", replaces " + term::shownText(r.replaces);
  }
  line += ")";
  return unicode ? line : asciiOnly(line);
}

}  // namespace

bool anyAccepted(const std::vector<HandOver>& handed) {
  for (const HandOver& h : handed) {
    if (h.acknowledged) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> summaryLines(const std::vector<HandOver>& handed, RunOutcome outcome,
                                      const term::Codepage& page, bool unicode) {
  std::vector<std::string> lines;
  std::size_t accepted = 0;
  for (const HandOver& h : handed) {
    accepted += h.acknowledged ? 1 : 0;
  }
  if (accepted > 0) {
    lines.push_back(accepted == 1
                        ? "1 request handed over to the processor:"
                        : std::to_string(accepted) + " requests handed over to the processor:");
    for (const HandOver& h : handed) {
      if (h.acknowledged) {
        lines.push_back(requestLine(h.request, page, unicode));
      }
    }
  }
  if (accepted < handed.size()) {
    lines.push_back("refused by the processor, not hatched:");
    for (const HandOver& h : handed) {
      if (!h.acknowledged) {
        lines.push_back(requestLine(h.request, page, unicode));
      }
    }
  }
  if (outcome == RunOutcome::Interrupted) {
    lines.push_back(accepted == 0 ? "velmo was interrupted; nothing hatched"
                                  : "velmo was interrupted after handing these over");
  } else if (outcome == RunOutcome::Abnormal) {
    lines.push_back(accepted == 0 ? "velmo ended abnormally; nothing hatched"
                                  : "velmo ended abnormally after handing these over");
  } else if (accepted == 0) {
    lines.push_back(handed.empty() ? "nothing hatched: the dialog was closed" : "nothing hatched");
  }
  return lines;
}

}  // namespace host
