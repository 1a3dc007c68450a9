// The host's own reading of the wire: command bytes, statuses, the little-endian framing and
// the two fixed-size records, decoded byte by byte (nothing is cast over a buffer).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "nodeconfig/files_bbs_layout.h"

namespace host {

// Command bytes; 1 and 2 mean different things in the two phases.
inline constexpr std::uint8_t CMD_SETTINGS = 1;
inline constexpr std::uint8_t CMD_FIRST_AREA = 2;
inline constexpr std::uint8_t CMD_NEXT_AREA = 3;
inline constexpr std::uint8_t CMD_FIND_AREA = 4;
inline constexpr std::uint8_t CMD_EXTRACT_DIZ = 6;
inline constexpr std::uint8_t CMD_DIALOG_DONE = 7;
inline constexpr std::uint8_t CMD_HATCH = 1;
inline constexpr std::uint8_t CMD_END = 2;

// Extraction statuses.
inline constexpr std::uint8_t DIZ_UNPACK_FAILED = 3;
inline constexpr std::uint8_t DIZ_NOT_FOUND = 4;
inline constexpr std::uint8_t DIZ_UNKNOWN_ARCHIVE = 5;
inline constexpr std::uint8_t DIZ_OK = 6;

// The child's receiving buffers, each counting the NUL.
inline constexpr std::size_t TAG_BUFFER = 80;        // area tags, at most 79 characters
inline constexpr std::size_t PATH_BUFFER = 260;      // the file path sent with CMD_EXTRACT_DIZ
inline constexpr std::size_t DIRECTORY_LIMIT = 259;  // directories: at most 258 characters

inline constexpr std::size_t HATCH_REQUEST_SIZE = 3669;
inline constexpr std::size_t BBS_SETTINGS_SIZE = 15;

// Little-endian 32-bit length fields and integers.
std::array<std::uint8_t, 4> encodeLe32(std::uint32_t value);
std::uint32_t decodeLe32(const std::uint8_t* bytes);

// A string as the wire carries it: length (counting the NUL), the text, the NUL.
std::string frameString(std::string_view text);

// The settings record's fields, shared with the node's configuration, whose FILES.BBS layout
// fills them.
using BbsSettings = nodeconfig::BbsSettings;

std::array<std::uint8_t, BBS_SETTINGS_SIZE> encodeSettings(const BbsSettings& settings);

// One text field of the request record: where it lies and how wide it is.
struct RequestField {
  const char* name;
  std::size_t offset;
  std::size_t width;
};
inline constexpr std::array<RequestField, 5> REQUEST_FIELDS{{
    {"area", 0, 80},
    {"file", 80, 260},
    {"replaces", 340, 256},
    {"shortDesc", 596, 1024},
    {"longDesc", 1620, 2048},
}};
inline constexpr std::size_t FLAGS_OFFSET = 3668;
inline constexpr std::uint8_t HATCH_TYPE_MASK = 0x03;
inline constexpr std::uint8_t HATCH_NOLOC = 0x80;

// A request as the host reads it: the texts are the raw bytes up to their NUL.
struct HatchRequest {
  std::string area;
  std::string file;
  std::string replaces;
  std::string shortDesc;
  std::string longDesc;
  std::uint8_t flags = 0;
};

// Decodes the 3669 bytes. Returns an empty string on success, otherwise what is wrong (a text
// field without its NUL inside its width, or flag bits that are always clear); on failure
// `badOffset` holds the offset within the record of the first offending byte.
std::string decodeRequest(const std::uint8_t* bytes, HatchRequest& out, std::size_t& badOffset);

// "none", "normal", "copy" or "move" for the low two flag bits.
const char* hatchTypeName(std::uint8_t flags);

}  // namespace host
