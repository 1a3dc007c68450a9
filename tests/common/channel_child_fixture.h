// Runs link code in a forked child against a scripted parent on real descriptors, and
// collects what the child sent, wrote to handle 2, reported, left unread, and how it ended.
// The child is where a fatal stop may happen; the test process only reads and judges.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/os2_types.h"

namespace linktest {

// The parent's side, fixed before the child starts: its replies are already in the pipe.
struct ParentScript {
  std::string replies;
  // True: the parent closes its end after the replies, so a read past them sees the end of
  // the pipe. False: the end stays open, so such a read would wait (the child is killed by
  // an alarm after a few seconds, which the outcome shows as a signal).
  bool closeAfterReplies = true;
  // True: the parent has stopped reading before the child starts, so every write fails.
  bool goneBeforeWrites = false;
};

// How the child's write handle is made. Pipe: a real pipe, read as one byte stream.
// Packets: a sequenced-packet socket, on which every write call arrives as one packet, so
// that the split of a message into write calls can be seen.
enum class WriteHandle { Pipe, Packets };

struct ChildOutcome {
  int exitCode = -1;                // -1 when the child did not exit normally
  int signal = 0;                   // the signal that ended it, or 0
  std::string sent;                 // every byte the child wrote to its write handle
  std::vector<std::string> writes;  // Packets only: one entry per write call
  std::string stderrBytes;
  std::string report;  // what the body reported, in order
  std::string unread;  // reply bytes still in the pipe when the child ended
};

// Lets the body of a child pass values back to the test (the body itself asserts nothing:
// assertions in the child would be lost).
class Reporter {
 public:
  explicit Reporter(int fd) : fd_(fd) {}
  void say(const std::string& text);

 private:
  int fd_;
};

using ChildBody = std::function<void(HFILE readHandle, HFILE writeHandle, Reporter& report)>;

// Forks; the child ignores SIGPIPE as the program does at start-up, runs `body` on its ends
// of the pipes with handle 2 captured, and exits with 0 when the body returns.
ChildOutcome runInChild(const ParentScript& script, const ChildBody& body,
                        WriteHandle mode = WriteHandle::Pipe);

// Wire helpers, spelled out independently of the code under test.
std::string le32(std::uint32_t value);
std::string wireString(const std::string& text);  // length counting the NUL, text, NUL
std::string hex(const std::string& bytes);

extern const std::string FATAL_TEXT;  // "ABNORMAL TERMINATION\r\n"

}  // namespace linktest
