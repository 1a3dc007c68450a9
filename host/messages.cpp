// Breaking velmo-host's messages into lines that fit the terminal.
#include "host/messages.h"

#include <cstdio>

#include "platform/term/utf8.h"

namespace host {
namespace {

int cells(std::string_view text) { return term::nameCells(text); }

// One line of the text (without its line feed), broken to fit.
void breakLine(std::string_view line, int columns, std::vector<std::string>& out) {
  std::size_t indent = 0;
  while (indent < line.size() && line[indent] == ' ') {
    ++indent;
  }
  const std::string first = std::string(MESSAGE_PREFIX) + std::string(line.substr(0, indent));
  const std::string continued = first + "    ";
  std::string current = first;
  bool empty = true;  // no word on `current` yet
  std::size_t pos = indent;
  while (pos < line.size()) {
    std::size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) {
      end = line.size();
    }
    const std::string_view word = line.substr(pos, end - pos);
    if (!word.empty()) {
      if (!empty && cells(current) + 1 + cells(word) > columns) {
        out.push_back(current);
        current = continued;
        empty = true;
      }
      if (!empty) {
        current.push_back(' ');
      }
      current.append(word);
      empty = false;
    }
    pos = end + 1;
  }
  out.push_back(current);
}

}  // namespace

std::vector<std::string> messageLines(std::string_view text, int columns) {
  std::vector<std::string> out;
  std::size_t start = 0;
  do {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    breakLine(text.substr(start, end - start), columns, out);
    start = end + 1;
  } while (start < text.size());
  return out;
}

void tell(std::string_view text) {
  for (const std::string& line : messageLines(text)) {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace host
