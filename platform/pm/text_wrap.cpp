// Breaking a text into display lines at line feeds and blanks.
#include "platform/pm/text_wrap.h"

#include "platform/term/utf8.h"

namespace pm::detail {

namespace {

// A line of n bytes is cut from the front until at most `width` bytes are left, and the rest
// becomes the last line. An empty or all-blank line still gives one empty entry, so blank lines of
// the text survive.
void wrapParagraph(std::string_view line, std::size_t width, std::vector<std::string>& out) {
  if (line.empty()) {
    out.emplace_back();
    return;
  }
  while (line.size() > width) {
    // The search includes index `width`, because a blank just past the edge still leaves a head
    // that fits: "ab cd ef" at width 5 breaks at index 5 into "ab cd" and "ef".
    std::size_t cut = line.rfind(' ', width);
    std::size_t next = cut + 1;
    if (cut == std::string_view::npos || cut == 0) {
      cut = width;  // no blank to break at: the word is cut
      next = width;
    }
    std::string_view head = line.substr(0, cut);
    while (!head.empty() && head.back() == ' ') {
      head.remove_suffix(1);
    }
    out.emplace_back(head);
    line.remove_prefix(next);
    while (!line.empty() && line.front() == ' ') {
      line.remove_prefix(1);
    }
    // Only blanks were left after the break, and they must not add an empty line.
    if (line.empty()) {
      return;
    }
  }
  while (!line.empty() && line.back() == ' ') {
    line.remove_suffix(1);
  }
  out.emplace_back(line);
}

}  // namespace

std::vector<std::string> wrapText(std::string_view text, int width) {
  std::vector<std::string> out;
  // At least one byte of room is needed: with 0, wrapParagraph would cut nothing off and loop
  // forever.
  const std::size_t room = width > 0 ? static_cast<std::size_t>(width) : 1;
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    wrapParagraph(line, room, out);
    if (feed == std::string_view::npos) {
      break;
    }
    text.remove_prefix(feed + 1);
  }
  return out;
}

std::vector<std::string> wrapName(std::string_view name, int width) {
  std::vector<std::string> out;
  const int room = width > 1 ? width : 2;  // a wide character always fits a line
  std::size_t start = 0;
  int cells = 0;
  for (std::size_t pos = 0; pos < name.size();) {
    const term::NameUnit unit = term::nameUnitAt(name, pos);
    // The unit that would overflow starts the next line: with room 3, two units of 2 cells each
    // land on separate lines.
    if (cells + unit.cells > room) {
      out.emplace_back(name.substr(start, pos - start));
      start = pos;
      cells = 0;
    }
    cells += unit.cells;
    pos += unit.bytes;
  }
  if (start < name.size()) {
    out.emplace_back(name.substr(start));
  }
  return out;
}

}  // namespace pm::detail
