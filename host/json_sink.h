// Where the JSON lines of accepted requests go, and the guarantee that a line reported stored
// is whole and, for a file, on disk, while a line that could not be stored leaves nothing.
#pragma once

#include <sys/types.h>

#include <string>

namespace host {

// Three destinations:
//  - a file (--out), a regular file of the user's or root's: each line is appended with one
//    write under O_APPEND while an advisory lock (flock) on the file is held, then synced;
//    the file may be shared with other velmo-host runs and with a script that takes it away
//    (renames it under the same lock): a descriptor whose file is no longer at the path is
//    dropped and the path opened anew;
//  - standard output, written at once;
//  - a buffer printed to standard output after the program ends (while the dialog owns the
//    terminal, lines written to it would be lost in its screen).
// A write that fails (a full disk, a file size limit, a reader that has gone, a closed
// standard output) leaves no part of the line in a file: the file is cut back to its length
// before the write.
class JsonSink {
 public:
  enum class Mode { Stdout, Buffered, File };

  JsonSink() = default;
  JsonSink(const JsonSink&) = delete;
  JsonSink& operator=(const JsonSink&) = delete;
  ~JsonSink();

  // Opens (creates when missing, 0600) the file to append to through the guarded open of
  // fdio/guarded_open.h: the spool's directory may be writable by other accounts, so a
  // symbolic or hard link, a FIFO, a device or a file of another account at the path is
  // refused at once, named in `error`, and nothing is written through it.
  bool openFile(const std::string& path, std::string& error);
  void setBuffered() { mode_ = Mode::Buffered; }
  // Standard output was closed when velmo-host started (its number now holds /dev/null):
  // nothing written there would reach anyone.
  void setStdoutClosed() { stdoutClosed_ = true; }
  Mode mode() const { return mode_; }

  // Stores one line (given without its line end). True only once the whole line is written
  // and flushed (and, for a file, synced to disk); false with `error` saying why otherwise.
  bool append(const std::string& line, std::string& error);

  // Prints what was buffered to standard output; false and `error` set when that fails.
  bool flushBuffered(std::string& error);

 private:
  bool appendToFile(const std::string& text, std::string& error);
  bool appendToStdout(const std::string& text, std::string& error);
  bool lockCurrentFile(std::string& error);

  Mode mode_ = Mode::Stdout;
  std::string path_;
  int fd_ = -1;
  bool created_ = false;  // the file was made by this open: its directory entry is synced too
  bool stdoutClosed_ = false;
  std::string buffer_;
};

}  // namespace host
