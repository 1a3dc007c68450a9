// Bytes spelled in hexadecimal, two lower-case digits a byte: the one spelling of the
// transcript's bytes, the JSON lines' exact names and the command bytes velmo-host names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// Appends the two digits of `byte` to `out`.
void appendHex(std::string& out, std::uint8_t byte);

// "0a" for 10.
std::string hexByte(std::uint8_t byte);

// The digits of every byte of `bytes`, with `separator` between two bytes when it is not
// '\0' ("01 4f 00" with ' ').
std::string hexBytes(std::string_view bytes, char separator = '\0');

}  // namespace host
