// Showing request texts safely and fitting messages into 80 columns.
#include "hatch/report.h"

#include <algorithm>

#include "platform/term/utf8.h"

namespace hatch {
namespace {

constexpr std::string_view INDENT = "  ";

bool lostOutput = false;

int columns(std::string_view text) {
  int cells = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const term::NameUnit unit = term::nameUnitAt(text, pos);
    cells += unit.cells;
    pos += unit.bytes;
  }
  return cells;
}

// The longest start of `word` that fits `room` columns, cut between characters (at least
// one character, so that the cutting always goes on).
std::size_t fittingPart(std::string_view word, int room) {
  std::size_t pos = 0;
  int cells = 0;
  while (pos < word.size()) {
    const term::NameUnit unit = term::nameUnitAt(word, pos);
    if (pos > 0 && cells + unit.cells > room) {
      break;
    }
    cells += unit.cells;
    pos += unit.bytes;
  }
  return pos;
}

}  // namespace

std::string shownText(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const term::NameUnit unit = term::nameUnitAt(text, pos);
    if (unit.standAlone || term::isControl(unit.ch)) {
      out.push_back('?');
    } else {
      out.append(text.substr(pos, unit.bytes));
    }
    pos += unit.bytes;
  }
  return out;
}

std::vector<std::string> fitLines(std::string_view text, int width) {
  std::vector<std::string> lines;
  // The text's own indentation stays; its further lines go two blanks deeper.
  const std::size_t lead = std::min(text.find_first_not_of(' '), text.size());
  const std::string indent = std::string(lead, ' ') + std::string(INDENT);
  std::string line(lead, ' ');
  int used = static_cast<int>(lead);
  bool wordOnLine = false;
  auto newLine = [&] {
    lines.push_back(line);
    line = indent;
    used = static_cast<int>(indent.size());
    wordOnLine = false;
  };
  std::size_t pos = lead;
  while (pos < text.size()) {
    const std::size_t blank = text.find(' ', pos);
    std::string_view word =
        text.substr(pos, blank == std::string_view::npos ? std::string_view::npos : blank - pos);
    pos = blank == std::string_view::npos ? text.size() : blank + 1;
    if (word.empty()) {
      continue;
    }
    if (wordOnLine && used + 1 + columns(word) > width) {
      newLine();
    } else if (wordOnLine) {
      line += ' ';
      ++used;
    }
    while (used + columns(word) > width) {
      const std::size_t part = fittingPart(word, width - used);
      line.append(word.substr(0, part));
      word.remove_prefix(part);
      newLine();
    }
    line.append(word);
    used += columns(word);
    wordOnLine = true;
  }
  if (wordOnLine) {
    lines.push_back(line);
  }
  return lines;
}

bool report(std::FILE* stream, std::string_view text) {
  bool ok = true;
  for (const std::string& line : fitLines(text)) {
    ok = std::fputs((line + "\n").c_str(), stream) >= 0 && ok;
  }
  ok = std::fflush(stream) == 0 && ok;
  if (!ok && stream == stdout) {
    lostOutput = true;
  }
  return ok;
}

bool reportLost() { return lostOutput; }

}  // namespace hatch
