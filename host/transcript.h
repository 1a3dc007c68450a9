// The readable record of a run: every message and reply with its framing.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/term/codepage.h"

namespace host {

// Shows bytes as a C-like quoted string: printable ASCII as it is, \" \\ \n \r \t, other bytes
// as \xNN. A string received with its NUL is shown without it.
std::string quoteBytes(std::string_view bytes);

// The readable forms, quoted and escaped as quoteBytes does, so that every byte can still be
// told from the line. A name (the file system's bytes) keeps its UTF-8 characters; a byte
// outside UTF-8, and each byte of a control or bidirectional formatting character, shows as
// \xNN. Code-page text (tags, descriptions) shows its bytes from 0x80
// up as the characters of `page`.
std::string quoteName(std::string_view bytes);
std::string quoteText(std::string_view bytes, const term::Codepage& page);

// A string item as the transcript shows it, "string(7) \"FILES1\"": its length field's value
// (the NUL counted when it has one), then `quoted`, the text in one of the forms above.
std::string shownString(std::size_t length, const std::string& quoted);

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
  // Closes the file after the last line; a close that fails is a problem() too. Lines after
  // it are written nowhere.
  void close();
  // Why the first line that could not be written was lost; empty while none was.
  const std::string& problem() const { return problem_; }
  const std::string& path() const { return path_; }

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  std::string problem_;
};

}  // namespace host
