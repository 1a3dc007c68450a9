// An FTN address (zone:net/node.point) as the node's configuration, TIC files and the outbound
// use it: read with strict bounds, written in its one textual form.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace nodeconfig {

// A 4D address. Every field is 16 bits on the wire of FTN (packet headers, nodelists), so
// larger numbers are refused rather than cut; the zone is never 0.
struct FtnAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;

  // Orders by zone, then net, node and point: the order of SEEN-BY lists.
  friend auto operator<=>(const FtnAddress&, const FtnAddress&) = default;
};

// Parses "Z:N/F" or "Z:N/F.P", each optionally followed by "@domain", which is ignored (FTN
// software on one node tells networks apart by zone). The numbers are decimal digits only
// (no sign, no blank), zone 1 to 65535, the others 0 to 65535; nothing may stand around the
// address. Returns true and fills `out`, or false with `error` saying what is wrong (for
// example "\"2:5020\" has no node number") and `out` unchanged.
bool parseFtnAddress(std::string_view text, FtnAddress& out, std::string& error);

// "Z:N/F", with ".P" only for a point (point not 0).
std::string formatFtnAddress(const FtnAddress& address);

}  // namespace nodeconfig
