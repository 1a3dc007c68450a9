// The end-of-run summary for the operator.
#include "host/summary.h"

#include "host/cp437.h"

namespace host {
namespace {

// A file name as the file system holds it (UTF-8 as a rule): every control byte becomes "?",
// so that a name can never send a sequence to the terminal.
std::string shownName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string out;
  for (char c : name.empty() ? path : name) {
    const auto b = static_cast<unsigned char>(c);
    out.push_back(b < 0x20 || b == 0x7F ? '?' : c);
  }
  return out;
}

std::string requestLine(const HatchRequest& r, bool unicode) {
  std::string line = "  " + cp437ToUtf8(r.area, false) + (unicode ? " \u2190 " : " <- ") +
                     shownName(r.file) + " (" + hatchTypeName(r.flags);
  if ((r.flags & HATCH_NOLOC) != 0) line += ", noloc";
  if (!r.replaces.empty()) line += ", replaces " + cp437ToUtf8(r.replaces, false);
  return line + ")";
}

}  // namespace

bool anyAccepted(const std::vector<HandedRequest>& handed) {
  for (const HandedRequest& h : handed) {
    if (h.accepted) return true;
  }
  return false;
}

std::vector<std::string> summaryLines(const std::vector<HandedRequest>& handed, RunOutcome outcome,
                                      bool unicode) {
  std::vector<std::string> lines;
  std::size_t accepted = 0;
  for (const HandedRequest& h : handed) accepted += h.accepted ? 1 : 0;
  if (accepted > 0) {
    lines.push_back(accepted == 1 ? "1 request handed over to the processor:"
                                  : std::to_string(accepted) + " requests handed over to the processor:");
    for (const HandedRequest& h : handed) {
      if (h.accepted) lines.push_back(requestLine(h.request, unicode));
    }
  }
  if (accepted < handed.size()) {
    lines.push_back("refused by the processor, not hatched:");
    for (const HandedRequest& h : handed) {
      if (!h.accepted) lines.push_back(requestLine(h.request, unicode));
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
