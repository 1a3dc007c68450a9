// The test-side TIC reader: FTS-5006's keywords and line rules, and its CRC-32 pseudocode.
#include "tests/common/tic_reader_fixture.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>

namespace velmo_test {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

template <typename Number>
bool parseNumber(std::string_view text, Number& value, int base = 10) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return ec == std::errc() && end == text.data() + text.size();
}

bool parseUnsigned(std::string_view text, unsigned& value) {
  return allDigits(text) && parseNumber(text, value) && value <= 65535;
}

// A DOS name: one to eight characters, optionally a dot and one to three more, none of them
// blanks, control characters or those DOS keeps for itself.
bool isEightThree(std::string_view name) {
  const auto dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (std::string_view part : {base, ext}) {
    for (char c : part) {
      const auto u = static_cast<unsigned char>(c);
      if (u <= ' ' || u == 0x7f ||
          std::string_view("\"*+,./:;<=>?[\\]|").find(c) != std::string_view::npos)
        return false;
    }
  }
  return true;
}

// The keywords of which a TIC file holds one line at most.
const char* const SINGLE[] = {"area",     "areadesc", "origin", "from",    "to",    "file", "lfile",
                              "fullname", "size",     "date",   "created", "magic", "crc",  "pw"};
// The keywords whose lines, when there are several, stand together.
const char* const GROUPED[] = {"path", "desc", "ldesc", "seenby"};
const char* const REQUIRED[] = {"area", "origin", "from", "file", "crc", "path", "seenby"};

bool oneOf(const std::string& keyword, const char* const* list, std::size_t count) {
  return std::find(list, list + count, keyword) != list + count;
}

}  // namespace

std::string toString(const FtnAddress& a) {
  std::string out =
      std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point != 0) out += "." + std::to_string(a.point);
  return out;
}

bool parseFtnAddress(std::string_view text, FtnAddress& a, bool zoneOptional) {
  a = FtnAddress{};
  const auto at = text.find('@');
  if (at != std::string_view::npos) {
    a.domain = std::string(text.substr(at + 1));
    if (a.domain.empty() || a.domain.find_first_of(" @") != std::string::npos) return false;
    text = text.substr(0, at);
  }
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) {
    if (!zoneOptional) return false;
  } else {
    if (!parseUnsigned(text.substr(0, colon), a.zone) || a.zone == 0) return false;
    text = text.substr(colon + 1);
  }
  const auto slash = text.find('/');
  if (slash == std::string_view::npos || !parseUnsigned(text.substr(0, slash), a.net)) {
    return false;
  }
  text = text.substr(slash + 1);
  const auto dot = text.find('.');
  if (!parseUnsigned(text.substr(0, dot), a.node)) return false;
  return dot == std::string_view::npos || parseUnsigned(text.substr(dot + 1), a.point);
}

std::string readTic(std::string_view bytes, Tic& tic) {
  tic = Tic{};
  std::map<std::string, int> seen;      // keyword → lines of it so far
  std::map<std::string, int> lastLine;  // keyword → the line number it last stood on
  int number = 0;
  std::size_t at = 0;
  if (bytes.empty()) return "the file is empty";
  while (at < bytes.size()) {
    ++number;
    const std::string where = "line " + std::to_string(number) + ": ";
    const auto end = bytes.find_first_of("\r\n", at);
    if (end == std::string_view::npos) return where + "not ended by CR LF";
    if (bytes[end] != '\r' || end + 1 >= bytes.size() || bytes[end + 1] != '\n') {
      return where + "ended by a lone " + (bytes[end] == '\r' ? "CR" : "LF") + ", not CR LF";
    }
    const std::string line(bytes.substr(at, end - at));
    at = end + 2;
    tic.lines.push_back(line);

    const auto blank = line.find(' ');
    const std::string keyword = lower(line.substr(0, blank));
    const auto start =
        blank == std::string::npos ? std::string::npos : line.find_first_not_of(' ', blank);
    if (keyword.empty()) return where + "no keyword";
    if (start == std::string::npos) return where + "\"" + keyword + "\" without a parameter";
    const std::string value = line.substr(start);

    const bool single = oneOf(keyword, SINGLE, std::size(SINGLE));
    const std::string alias = keyword == "fullname" ? "lfile" : keyword;
    if (single && seen[alias]++ > 0) return where + "a second \"" + keyword + "\" line";
    if (!single) ++seen[keyword];
    if (oneOf(keyword, GROUPED, std::size(GROUPED)) && lastLine.count(keyword) != 0 &&
        lastLine[keyword] != number - 1) {
      return where + "\"" + keyword + "\" lines not grouped together";
    }
    lastLine[keyword] = number;

    if (keyword == "area") {
      if (value.find(' ') != std::string::npos) return where + "an area tag with a blank";
      tic.area = value;
    } else if (keyword == "areadesc") {
      tic.areaDesc = value;
    } else if (keyword == "origin" || keyword == "from" || keyword == "to") {
      FtnAddress& address = keyword == "origin" ? tic.origin
                            : keyword == "from" ? tic.from
                                                : tic.to;
      if (!parseFtnAddress(value, address, keyword == "to")) {
        return where + "\"" + value + "\" is no FTN address";
      }
      tic.hasTo = tic.hasTo || keyword == "to";
    } else if (keyword == "file") {
      tic.file = value;
    } else if (keyword == "lfile" || keyword == "fullname") {
      tic.longFile = value;
    } else if (keyword == "size") {
      if (!allDigits(value) || !parseNumber(value, tic.size)) {
        return where + "size \"" + value + "\" is no decimal number";
      }
      tic.hasSize = true;
    } else if (keyword == "date") {
      if (!allDigits(value) || !parseNumber(value, tic.date)) {
        return where + "date \"" + value + "\" is no Unix time";
      }
      tic.hasDate = true;
    } else if (keyword == "desc") {
      tic.desc.push_back(value);
    } else if (keyword == "ldesc") {
      tic.ldesc.push_back(value);
    } else if (keyword == "created") {
      tic.created = value;
    } else if (keyword == "magic") {
      tic.magic = value;
    } else if (keyword == "replaces") {
      tic.replaces.push_back(value);
    } else if (keyword == "crc") {
      if (value.size() != 8 || !std::all_of(value.begin(), value.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
          })) {
        return where + "crc \"" + value + "\" is not eight hex digits";
      }
      parseNumber(value, tic.crc, 16);
    } else if (keyword == "path") {
      TicPathLine path;
      const auto first = value.find(' ');
      if (!parseFtnAddress(value.substr(0, first), path.address)) {
        return where + "path \"" + value + "\" does not start with an FTN address";
      }
      const auto timeStart =
          first == std::string::npos ? std::string::npos : value.find_first_not_of(' ', first);
      if (timeStart == std::string::npos) return where + "path without its Unix time";
      const auto timeEnd = value.find(' ', timeStart);
      const std::string time = value.substr(timeStart, timeEnd - timeStart);
      if (!allDigits(time) || !parseNumber(time, path.unixTime)) {
        return where + "path time \"" + time + "\" is no Unix time";
      }
      if (timeEnd != std::string::npos)
        path.rest = value.substr(value.find_first_not_of(' ', timeEnd));
      tic.path.push_back(path);
    } else if (keyword == "seenby") {
      FtnAddress address;
      if (!parseFtnAddress(value, address)) return where + "\"" + value + "\" is no FTN address";
      tic.seenby.push_back(address);
    } else if (keyword == "pw") {
      tic.pw = value;
      tic.hasPw = true;
    } else {
      tic.unknown.push_back(line);
    }
  }
  for (const char* required : REQUIRED) {
    if (seen[required] == 0) return std::string("no \"") + required + "\" line";
  }
  if (!isEightThree(tic.file) && tic.longFile.empty()) {
    return "the file name \"" + tic.file + "\" is not 8.3 and no Lfile gives it";
  }
  return "";
}

std::uint32_t ftsCrc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    std::uint32_t k = (crc ^ static_cast<unsigned char>(byte)) & 0xFFu;
    for (int i = 8; i >= 1; --i) {
      k = (k & 1u) != 0 ? (k >> 1) ^ 0xEDB88320u : k >> 1;
    }
    crc = ((crc >> 8) & 0x00FFFFFFu) ^ k;
  }
  return ~crc;
}

std::string ticMatchesFile(const Tic& tic, std::string_view fileBytes) {
  if (tic.hasSize && tic.size != fileBytes.size()) {
    return "Size " + std::to_string(tic.size) + " but the file has " +
           std::to_string(fileBytes.size()) + " bytes";
  }
  const std::uint32_t crc = ftsCrc32(fileBytes);
  if (crc != tic.crc) {
    char text[64];
    std::snprintf(text, sizeof text, "Crc %08X but the file's CRC-32 is %08X", tic.crc, crc);
    return text;
  }
  return "";
}

}  // namespace velmo_test
