// A reader of TIC files written from the FTS-5006 standard alone, for the tests: it accepts
// what a writer of TIC files must produce and names the first line that breaks a rule, so a
// test holds a TIC that arrived at a node to the standard rather than to our own writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmo_test {

// An FTN address zone:net/node[.point][@domain]; zone 0 where a To line leaves it out.
struct FtnAddress {
  unsigned zone = 0, net = 0, node = 0, point = 0;
  std::string domain;  // without the "@"; empty when none was given
  bool operator==(const FtnAddress&) const = default;
};
// The address in its 4D form ("2:5020/1" or "2:5020/1.7"), the domain left out.
std::string toString(const FtnAddress& address);
// false when `text` is no address; `zoneOptional` admits "net/node[.point]".
bool parseFtnAddress(std::string_view text, FtnAddress& address, bool zoneOptional = false);

struct TicPathLine {
  FtnAddress address;
  std::int64_t unixTime = 0;
  std::string rest;  // the human-readable time and anything after it, as written
};

// Every keyword of FTS-5006, each parameter text as written after the keyword and its blanks.
struct Tic {
  std::string area, areaDesc, file, longFile, created, magic, pw;
  FtnAddress origin, from, to;
  bool hasTo = false, hasSize = false, hasDate = false, hasPw = false;
  std::uint64_t size = 0;
  std::int64_t date = 0;
  std::uint32_t crc = 0;
  std::vector<std::string> desc, ldesc, replaces;
  std::vector<TicPathLine> path;
  std::vector<FtnAddress> seenby;
  std::vector<std::string> unknown;  // lines of other keywords, whole
  std::vector<std::string> lines;    // every line, without its CR LF
};

// Reads `bytes` as a TIC file. Holds it to what FTS-5006 asks of a writer: every line ended
// by CR LF (no lone CR or LF, nothing after the last CR LF), each line a keyword (any letter
// case) with at least one parameter; Area, Origin, From, File, Crc, Path and Seenby present;
// the other keywords but Desc, Ldesc, Replaces, Path and Seenby at most once; Path, Desc,
// Ldesc and Seenby lines grouped; addresses of 4D or 5D form; Crc eight hex digits; Size and
// Date decimal; a File name that is not 8.3 only beside an Lfile (or Fullname). Returns an
// empty string when the file is accepted, else "line N: what is wrong".
std::string readTic(std::string_view bytes, Tic& tic);

// The CRC-32 that FTS-5006 section 3 gives as pseudocode, computed as it stands there.
std::uint32_t ftsCrc32(std::string_view bytes);

// Empty when `fileBytes` has the TIC's Size (when it gives one) and Crc, else what differs.
std::string ticMatchesFile(const Tic& tic, std::string_view fileBytes);

}  // namespace velmo_test
