// The readable record of a run: every message and reply with its framing.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace host {

// Shows bytes as a C-like quoted string: printable ASCII as it is, \" \\ \n \r \t, other bytes
// as \xNN. A string received with its NUL is shown without it.
std::string quoteBytes(std::string_view bytes);

// Lines such as
//   > 04 FIND_AREA string(7) "FILES1"
//   < string(13) "/tmp/x/files/"
// ("> " the child's messages, "< " the host's replies, "-- " events). Without a file it
// writes nothing. Each line is flushed as it is written, so a transcript survives a crash.
class Transcript {
 public:
  Transcript() = default;
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;
  ~Transcript();

  bool open(const std::string& path);  // false when the file cannot be created
  void line(const std::string& text);

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace host
