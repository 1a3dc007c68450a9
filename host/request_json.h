// An accepted request as one JSON line, and where those lines go.
#pragma once

#include <cstdio>
#include <string>

#include "host/wire.h"

namespace host {

// {"area":..,"file":..,"replaces":..,"shortDesc":..,"longDesc":..,"type":..,"noloc":..}
// without the line end. Texts are converted from code page 437; the long description keeps
// its line feeds.
std::string requestJson(const HatchRequest& request);

// Sends each line to a file (appended, flushed per line), to standard output as it comes, or
// into a buffer that is printed to standard output later (while the dialog owns the terminal).
class JsonSink {
 public:
  enum class Mode { Stdout, Buffered, File };

  JsonSink() = default;
  JsonSink(const JsonSink&) = delete;
  JsonSink& operator=(const JsonSink&) = delete;
  ~JsonSink();

  bool openFile(const std::string& path);  // false when it cannot be opened for appending
  void setBuffered() { mode_ = Mode::Buffered; }
  void write(const std::string& line);
  // Prints what was buffered to standard output.
  void flushBuffered();

 private:
  Mode mode_ = Mode::Stdout;
  std::FILE* file_ = nullptr;
  std::string buffer_;
};

}  // namespace host
