// The rules an area meets to be served to Velmo, shared by velmo-host's area list and the
// configuration reader: the limits of tags and directory answers (the child's receiving
// buffers), how tags compare, and how a directory is made absolute.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nodeconfig {

inline constexpr std::size_t AREA_TAG_LIMIT = 79;           // characters of a tag
inline constexpr std::size_t DIRECTORY_ANSWER_LIMIT = 258;  // characters of a directory answer

// Why `tag` cannot be served (empty, longer than AREA_TAG_LIMIT, holding a blank or a
// control byte), or an empty string.
std::string areaTagError(std::string_view tag);

// `directory` made absolute against `base` with its trailing "/", as Velmo is answered; on
// failure an empty string and `error` saying why (empty, a NUL inside, longer than
// DIRECTORY_ANSWER_LIMIT). `tag` names the area in the error.
std::string directoryAnswer(std::string_view tag, std::string_view directory,
                            const std::string& base, std::string& error);

// Tags are the same when they differ at most in the letter case of A-Z (no other byte is
// folded, whatever the locale).
bool sameTag(std::string_view a, std::string_view b);

// `path` made absolute against `base` when it is relative ("." and ".." kept as they are).
std::string absoluteAgainst(const std::string& path, const std::string& base);

}  // namespace nodeconfig
