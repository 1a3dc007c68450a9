// Encoding and decoding of the wire items, byte by byte.
#include "host/wire.h"

#include <cstring>

namespace host {

std::array<std::uint8_t, 4> encodeLe32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value & 0xFFu), static_cast<std::uint8_t>((value >> 8) & 0xFFu),
          static_cast<std::uint8_t>((value >> 16) & 0xFFu),
          static_cast<std::uint8_t>((value >> 24) & 0xFFu)};
}

std::uint32_t decodeLe32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::string lengthField(std::uint32_t length) {
  const auto field = encodeLe32(length);
  return std::string(reinterpret_cast<const char*>(field.data()), field.size());
}

std::string frameString(std::string_view text) {
  std::string out = lengthField(static_cast<std::uint32_t>(text.size() + 1));
  out.append(text);
  out.push_back('\0');
  return out;
}

std::array<std::uint8_t, BBS_SETTINGS_SIZE> encodeSettings(const BbsSettings& settings) {
  std::array<std::uint8_t, BBS_SETTINGS_SIZE> out{};
  const auto line = encodeLe32(static_cast<std::uint32_t>(settings.lineLength));
  const auto column = encodeLe32(static_cast<std::uint32_t>(settings.contColumn));
  const auto diz = encodeLe32(settings.dizAvailable);
  std::memcpy(out.data() + 0, line.data(), 4);
  out[4] = settings.contChar;
  std::memcpy(out.data() + 5, column.data(), 4);
  out[9] = static_cast<std::uint8_t>(settings.bbsFlags & 0xFFu);
  out[10] = static_cast<std::uint8_t>((settings.bbsFlags >> 8) & 0xFFu);
  std::memcpy(out.data() + 11, diz.data(), 4);
  return out;
}

std::string decodeRequest(const std::uint8_t* bytes, HatchRequest& out, std::size_t& badOffset) {
  std::string* targets[] = {&out.area, &out.file, &out.replaces, &out.shortDesc, &out.longDesc};
  for (std::size_t i = 0; i < REQUEST_FIELDS.size(); ++i) {
    const RequestField& field = REQUEST_FIELDS[i];
    const void* nul = std::memchr(bytes + field.offset, 0, field.width);
    if (nul == nullptr) {
      badOffset = field.offset + field.width - 1;
      return std::string("request field ") + field.name + " has no NUL inside its " +
             std::to_string(field.width) + " bytes";
    }
    const auto length =
        static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - (bytes + field.offset));
    targets[i]->assign(reinterpret_cast<const char*>(bytes + field.offset), length);
  }
  out.flags = bytes[FLAGS_OFFSET];
  if ((out.flags & 0x7Cu) != 0) {
    badOffset = FLAGS_OFFSET;
    return "request flags have reserved bits 2-6 set";
  }
  return {};
}

const char* hatchTypeName(std::uint8_t flags) {
  static const char* const names[] = {"none", "normal", "copy", "move"};
  return names[flags & HATCH_TYPE_MASK];
}

}  // namespace host
