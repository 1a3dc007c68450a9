// Hexadecimal digits of bytes.
#include "host/hex.h"

namespace host {

void appendHex(std::string& out, std::uint8_t byte) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  out.push_back(DIGITS[byte >> 4]);
  out.push_back(DIGITS[byte & 0xF]);
}

std::string hexByte(std::uint8_t byte) {
  std::string out;
  appendHex(out, byte);
  return out;
}

std::string hexBytes(std::string_view bytes, char separator) {
  std::string out;
  out.reserve(bytes.size() * (separator != '\0' ? 3 : 2));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0 && separator != '\0') {
      out.push_back(separator);
    }
    appendHex(out, static_cast<std::uint8_t>(bytes[i]));
  }
  return out;
}

}  // namespace host
