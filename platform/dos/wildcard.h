// The one wildcard rule for file names: directory searches and the file dialog's filter.
#pragma once

#include <string_view>

// * matches any run of characters, ? any one character; letters compare with their case
// ignored (ascii_case.h): operators type "*.ZIP" for "file.zip" out of habit, and file areas
// mix both cases, so a case-sensitive filter would hide files. Iterative with one
// back-tracking point: linear in practice, no recursion depth to exhaust on a long run of
// stars.
bool matchesWildcard(std::string_view pattern, std::string_view name);
