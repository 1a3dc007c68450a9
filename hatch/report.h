// What velmo-hatch tells the operator: names shown so that no byte of theirs acts on a
// terminal, and every message broken into lines of at most 80 columns.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace hatch {

// The width every line of velmo-hatch's output keeps to.
inline constexpr int REPORT_WIDTH = 80;

// A name or text from a request as it may be shown: a control character (C0, DEL, C1) or a
// byte outside UTF-8 becomes "?".
std::string shownText(std::string_view text);

// `text` in lines of at most `width` columns, broken at blanks; the lines after the first are
// indented by two blanks; a word wider than a line is cut into pieces.
std::vector<std::string> fitLines(std::string_view text, int width = REPORT_WIDTH);

// Writes `text`, fitted, to `stream`, one write a line; false when a write failed.
bool report(std::FILE* stream, std::string_view text);

// Whether any report to standard output failed: the run's result did not reach its reader,
// so the run does not end with success.
bool reportLost();

}  // namespace hatch
