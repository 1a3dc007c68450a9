// Showing request texts safely and fitting messages into 80 columns.
#include "hatch/report.h"

#include "platform/term/utf8.h"

namespace hatch {
namespace {

constexpr std::string_view INDENT = "  ";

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
  std::string line;
  int used = 0;
  auto newLine = [&] {
    lines.push_back(line);
    line = std::string(INDENT);
    used = static_cast<int>(INDENT.size());
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t blank = text.find(' ', pos);
    std::string_view word =
        text.substr(pos, blank == std::string_view::npos ? std::string_view::npos : blank - pos);
    pos = blank == std::string_view::npos ? text.size() : blank + 1;
    if (word.empty()) {
      continue;
    }
    const bool first = used == 0 || (used == static_cast<int>(INDENT.size()) && !lines.empty());
    const int wordCells = columns(word);
    if (!first && used + 1 + wordCells > width) {
      newLine();
    } else if (!first) {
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
  }
  if (!line.empty() && (lines.empty() || line != INDENT)) {
    lines.push_back(line);
  }
  return lines;
}

bool report(std::FILE* stream, std::string_view text) {
  bool ok = true;
  for (const std::string& line : fitLines(text)) {
    ok = std::fputs((line + "\n").c_str(), stream) >= 0 && ok;
  }
  return std::fflush(stream) == 0 && ok;
}

}  // namespace hatch
