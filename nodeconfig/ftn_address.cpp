// Reading and writing FTN addresses.
#include "nodeconfig/ftn_address.h"

namespace nodeconfig {
namespace {

// Reads decimal digits at `pos` into a 16-bit number; stops at the first other byte. False
// when there is no digit or the number exceeds 65535.
bool readNumber(std::string_view text, std::size_t& pos, std::uint16_t& value) {
  const std::size_t start = pos;
  unsigned long n = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    n = n * 10 + static_cast<unsigned long>(text[pos] - '0');
    if (n > 0xFFFF) {
      return false;
    }
    ++pos;
  }
  if (pos == start) {
    return false;
  }
  value = static_cast<std::uint16_t>(n);
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool parseFtnAddress(std::string_view text, FtnAddress& out, std::string& error) {
  const std::string quoted = "\"" + std::string(text) + "\"";
  std::string_view body = text;
  const auto at = body.find('@');
  if (at != std::string_view::npos) {
    if (at + 1 == body.size()) {
      error = "address " + quoted + " has an empty domain after \"@\"";
      return false;
    }
    body = body.substr(0, at);
  }
  // Each part: the number's name and the byte that must follow it.
  struct Part {
    const char* name;
    char next;  // '\0': the end or a '.'
  };
  const Part parts[] = {{"zone", ':'}, {"net", '/'}, {"node", '\0'}};
  std::uint16_t values[4] = {0, 0, 0, 0};
  std::size_t pos = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (pos >= body.size() || !isDigit(body[pos])) {
      error = "address " + quoted + " has no " + parts[i].name + " number" +
              (i == 0 ? " (an address is Z:N/F or Z:N/F.P)" : "");
      return false;
    }
    if (!readNumber(body, pos, values[i])) {
      error = "address " + quoted + ": the " + parts[i].name + " number exceeds 65535";
      return false;
    }
    if (parts[i].next != '\0') {
      if (pos >= body.size() || body[pos] != parts[i].next) {
        error = "address " + quoted + " lacks the \"" + std::string(1, parts[i].next) +
                "\" after the " + parts[i].name;
        return false;
      }
      ++pos;
    }
  }
  if (pos < body.size() && body[pos] == '.') {
    ++pos;
    if (pos >= body.size() || !isDigit(body[pos])) {
      error = "address " + quoted + " has no point number after \".\"";
      return false;
    }
    if (!readNumber(body, pos, values[3])) {
      error = "address " + quoted + ": the point number exceeds 65535";
      return false;
    }
  }
  if (pos != body.size()) {
    error =
        "address " + quoted + " has \"" + std::string(body.substr(pos)) + "\" after its numbers";
    return false;
  }
  if (values[0] == 0) {
    error = "address " + quoted + ": zone 0 is no zone";
    return false;
  }
  out = {values[0], values[1], values[2], values[3]};
  return true;
}

std::string formatFtnAddress(const FtnAddress& address) {
  std::string text = std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
                     std::to_string(address.node);
  if (address.point != 0) {
    text += "." + std::to_string(address.point);
  }
  return text;
}

}  // namespace nodeconfig
