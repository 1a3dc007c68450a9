// What the parent sees on its read end for each operation that succeeds, byte for byte and
// split into write calls, and what the operations give back from well-formed replies.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "link/parent_channel.h"
#include "link/parent_link.h"
#include "link/records.h"
#include "tests/common/channel_child_fixture.h"

namespace {

using linktest::ChildOutcome;
using linktest::le32;
using linktest::ParentScript;
using linktest::Reporter;
using linktest::runInChild;
using linktest::wireString;
using linktest::WriteHandle;

// Runs link operations in a child process against prepared replies and compares what comes out of
// the write handle, and what the operations return, with fixed expectations. One table of cases
// feeds two tests: the first compares the joined byte stream, the second the split into single
// write calls. Each case body builds its link or channel on the two handles it is given, makes its
// calls and reports results as text lines, and the channel's destructor then adds the closing
// command byte. The remaining tests cover replies that fill their buffers and the order in which
// destruction closes the handles.
std::string b(int value) { return std::string(1, static_cast<char>(value)); }

// Builds on the empty request, so the bytes not set here are zero and the whole record can be
// compared byte for byte. The texts must be shorter than their arrays, since strcpy checks no
// length.
HatchRequest sampleRequest() {
  HatchRequest request = createEmptyRequest();
  std::strcpy(request.area, "FILES1");
  std::strcpy(request.file, "/srv/in/NEW.ZIP");
  std::strcpy(request.shortDesc, "A new file");
  // longDesc starts with a NUL, so index 100 lies behind the end of its text. Code that sent only
  // the text, or cleared the tail, would lose this 'z'.
  request.longDesc[100] = 'z';  // a byte behind the NUL goes along unchanged
  request.flags = HATCH_MOVE | HATCH_NOLOC;
  return request;
}

// The explicit size keeps the NULs inside the record; a string built from the pointer alone would
// stop at the first one, right after "FILES1".
std::string requestBytes(const HatchRequest& request) {
  return std::string(reinterpret_cast<const char*>(&request), sizeof request);
}

// One exchange: replies is what the child can read, body is what it runs, writes is what must come
// out. The lines passed to report.say must add up to report, each followed by a newline.
struct FramingCase {
  const char* what;
  std::string replies;
  std::function<void(HFILE, HFILE, Reporter&)> body;
  // Kept as separate strings because the boundaries matter to one of the tests. The last entry of
  // a ParentChannel case is the byte 2 from its destructor.
  std::vector<std::string> writes;  // the expected write calls, in order
  std::string report;
};

std::vector<FramingCase> framingCases() {
  // The length 15 is needed because the block holds NULs. By field: 00 04 00 00 is 1024, then '|',
  // 1F 00 00 00 is 31, 02 40 is 0x4002 or 16386, and 00 01 00 00 is 256.
  const std::string settingsBlock =
      std::string("\x00\x04\x00\x00|\x1f\x00\x00\x00\x02\x40\x00\x01\x00\x00", 15);
  return {
      {"sendString \"abc\": length counting the NUL, then the text with it",
       "",
       [](HFILE r, HFILE w, Reporter&) {
         // A bare ParentLink adds no closing byte when it is destroyed, so these cases expect only
         // the length and the text.
         ParentLink link(r, w);
         link.sendString("abc");
       },
       {std::string("\x04\x00\x00\x00", 4), std::string("abc\0", 4)},
       ""},
      {"sendString \"\": length 1 and the NUL",
       "",
       [](HFILE r, HFILE w, Reporter&) {
         ParentLink link(r, w);
         link.sendString("");
       },
       {std::string("\x01\x00\x00\x00", 4), std::string(1, '\0')},
       ""},
      {"sendBlob of length 0: the length field alone",
       "",
       [](HFILE r, HFILE w, Reporter&) {
         ParentLink link(r, w);
         // A length of 0 gives no second write, not even an empty one, and the "x" must not appear
         // in the output.
         link.sendBlob("x", 0);
       },
       {std::string(4, '\0')},
       ""},
      {"fetchSettings: CMD_SETTINGS, the 15-byte block decoded",
       le32(15) + settingsBlock,
       [](HFILE r, HFILE w, Reporter& report) {
         // The reply begins with its own length, 15 in four bytes, before the block. The request
         // is the byte 1; the 2 after it comes when the channel goes out of scope.
         ParentChannel channel(r, w);
         BbsSettings s;
         channel.fetchSettings(s);
         report.say(std::to_string(s.lineLength) + " " +
                    std::string(1, static_cast<char>(s.contChar)) + " " +
                    std::to_string(s.contColumn) + " " + std::to_string(s.bbsFlags) + " " +
                    std::to_string(s.dizAvailable));
       },
       {b(1), b(2)},
       "1024 | 31 16386 256\n"},
      {"area list: CMD_FIRST_AREA, CMD_NEXT_AREA, the empty tag ends it",
       wireString("FILES1") + wireString(std::string(79, 'T')) + wireString(""),
       [](HFILE r, HFILE w, Reporter& report) {
         ParentChannel channel(r, w);
         char tag[AREA_TAG_SIZE];
         // Selects the command byte: 2 for the first request, 3 for those after it. Three replies
         // therefore give 2, 3, 3, and the last 2 in the expected writes is the destructor's.
         bool first = true;
         while (channel.nextArea(tag, first)) {
           report.say(tag);
           first = false;
         }
         // The loop ends on the empty tag, which has been stored in the buffer by then, so the
         // line reads "end:" with nothing behind it.
         report.say(std::string("end:") + tag);
       },
       {b(2), b(3), b(3), b(2)},
       "FILES1\n" + std::string(79, 'T') + "\nend:\n"},
      {"CMD_FIND_AREA with a six-letter tag, a directory of 258 characters back",
       wireString("/" + std::string(256, 'd') + "/"),
       [](HFILE r, HFILE w, Reporter& report) {
         ParentChannel channel(r, w);
         char directory[AREA_DIR_SIZE];
         // The tag goes out as a string: length 7 for six letters and the NUL, then those seven
         // bytes. The reply is 1 + 256 + 1 = 258 characters long.
         const bool found = channel.findArea("FILES1", directory);
         report.say(std::string(found ? "found " : "missing ") +
                    std::to_string(std::strlen(directory)));
       },
       {b(4), std::string("\x07\x00\x00\x00", 4), std::string("FILES1\0", 7), b(2)},
       "found 258\n"},
      {"CMD_FIND_AREA answered with the empty string",
       wireString(""),
       [](HFILE r, HFILE w, Reporter& report) {
         ParentChannel channel(r, w);
         char directory[AREA_DIR_SIZE];
         // Filled with 'Z' so that an untouched buffer would show: a tag that is not found must
         // still leave an empty string in the directory.
         std::memset(directory, 'Z', sizeof directory);
         const bool found = channel.findArea("NOSUCH", directory);
         report.say(std::string(found ? "found" : "missing") + " [" + directory + "]");
       },
       {b(4), le32(7), std::string("NOSUCH\0", 7), b(2)},
       "missing []\n"},
      {"findArea with an empty tag sends nothing at all",
       "",
       [](HFILE r, HFILE w, Reporter& report) {
         ParentChannel channel(r, w);
         char directory[AREA_DIR_SIZE];
         std::memset(directory, 'Z', sizeof directory);
         // The result is decided without asking the parent, so no reply is prepared. The buffer is
         // still set to the empty string, as after a failed lookup.
         const bool found = channel.findArea("", directory);
         report.say(std::string(found ? "found" : "missing") + " [" + directory + "]");
       },
       {b(2)},
       "missing []\n"},
      {"CMD_EXTRACT_DIZ: the path as a string, any status byte handed back",
       b(0x2A) + b(6),
       [](HFILE r, HFILE w, Reporter& report) {
         ParentChannel channel(r, w);
         // The status is a single byte without a length in front. 0x2A comes back as 42, and the
         // second reply, 6, shows that the value is passed on and not reduced to yes or no.
         report.say(std::to_string(channel.extractDiz("/a/B.ZIP")));
         report.say(std::to_string(channel.extractDiz("C.ZIP")));
       },
       {b(6), le32(9), std::string("/a/B.ZIP\0", 9), b(6), le32(6), std::string("C.ZIP\0", 6),
        b(2)},
       "42\n6\n"},
      {"CMD_DIALOG_DONE has no reply",
       "",
       [](HFILE r, HFILE w, Reporter&) {
         ParentChannel channel(r, w);
         channel.dialogDone();
       },
       {b(7), b(2)},
       ""},
      {"CMD_HATCH: 01, 55 0E 00 00, the 3669 bytes, acknowledged with 1",
       b(1) + b(1),
       [](HFILE r, HFILE w, Reporter&) {
         ParentChannel channel(r, w);
         // Comes before the hatch requests: the byte 1 that opens each of them is the same value
         // that asks for the settings in the case above.
         channel.dialogDone();
         // The length is 0x0E55 = 14 * 256 + 85 = 3669. Each request takes one acknowledging byte
         // from the replies, hence the two ones prepared for two requests.
         channel.sendHatch(sampleRequest());
         channel.sendHatch(createEmptyRequest());
       },
       {b(7), b(1), std::string("\x55\x0e\x00\x00", 4), requestBytes(sampleRequest()), b(1),
        std::string("\x55\x0e\x00\x00", 4), requestBytes(createEmptyRequest()), b(2)},
       ""},
      {"destruction alone: CMD_END and nothing else",
       "",
       [](HFILE r, HFILE w, Reporter&) { ParentChannel channel(r, w); },
       {b(2)},
       ""},
  };
}

// Drops the boundaries between the writes, leaving the plain stream a pipe reader would get.
std::string joined(const std::vector<std::string>& parts) {
  return std::accumulate(parts.begin(), parts.end(), std::string());
}

TEST(ChannelFraming, ThePipeCarriesExactlyTheseBytes) {
  for (const FramingCase& c : framingCases()) {
    SCOPED_TRACE(c.what);
    const ChildOutcome out = runInChild({c.replies, true, false}, c.body);
    EXPECT_EQ(out.signal, 0);
    EXPECT_EQ(out.exitCode, 0) << out.stderrBytes;
    EXPECT_EQ(out.stderrBytes, "");
    // Compared as hex so that NULs and other unprintable bytes can be read in a failure message.
    EXPECT_EQ(linktest::hex(out.sent), linktest::hex(joined(c.writes)));
    EXPECT_EQ(out.report, c.report);
    EXPECT_EQ(out.unread, "") << "every reply is read, and only the replies";
  }
}

TEST(ChannelFraming, EachFieldIsOneWriteCall) {
  for (const FramingCase& c : framingCases()) {
    SCOPED_TRACE(c.what);
    // A pipe is a byte stream and does not keep write boundaries, so this pass uses the Packets
    // handle, which yields the writes one by one.
    const ChildOutcome out = runInChild({c.replies, true, false}, c.body, WriteHandle::Packets);
    EXPECT_EQ(out.exitCode, 0) << out.stderrBytes;
    // Must be an ASSERT: the loop below indexes both vectors by the expected count.
    ASSERT_EQ(out.writes.size(), c.writes.size());
    for (std::size_t i = 0; i < c.writes.size(); ++i) {
      EXPECT_EQ(linktest::hex(out.writes[i]), linktest::hex(c.writes[i])) << "write " << i;
    }
  }
}

TEST(ChannelFraming, RepliesAtTheBufferLimitsAreTakenWhole) {
  // 79 characters fill an area tag's 80 bytes, 258 a directory's 259 (one byte stays for "*").
  const std::string tag(79, 'A');
  const std::string directory = "/" + std::string(256, 'x') + "/";
  // The replies are queued in the order of the calls below, the tag for nextArea and then the
  // directory for findArea.
  const ChildOutcome out = runInChild({wireString(tag) + wireString(directory), true, false},
                                      [](HFILE r, HFILE w, Reporter& report) {
                                        ParentChannel channel(r, w);
                                        char tagBuffer[AREA_TAG_SIZE];
                                        char dirBuffer[AREA_DIR_SIZE];
                                        // The 258 characters take indexes 0 to 257 and the NUL
                                        // index 258. Index 259 must therefore still hold 'Q' when
                                        // it is reported.
                                        std::memset(dirBuffer, 'Q', sizeof dirBuffer);
                                        channel.nextArea(tagBuffer, true);
                                        channel.findArea("A", dirBuffer);
                                        report.say(tagBuffer);
                                        report.say(dirBuffer);
                                        report.say(std::string(1, dirBuffer[259]));
                                      });
  EXPECT_EQ(out.exitCode, 0) << out.stderrBytes;
  EXPECT_EQ(out.report, tag + "\n" + directory + "\nQ\n") << "nothing is stored past the string";
}

// Reads the order of close events on two watched files.
std::vector<int> closeOrder(int inotifyFd, int readWatch, int writeWatch) {
  std::vector<int> order;
  alignas(inotify_event) char buffer[4096];
  const ssize_t n = ::read(inotifyFd, buffer, sizeof buffer);
  // Events have varying lengths, so the loop steps by each one's own size. A read that fails or
  // finds nothing gives n <= 0 and an empty order.
  for (ssize_t at = 0; n > 0 && at < n;) {
    inotify_event event;
    // Copies only the fixed part of the event, which needs no particular alignment at the source.
    std::memcpy(&event, buffer + at, sizeof event);
    if ((event.mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) != 0) {
      if (event.wd == readWatch) order.push_back(0);
      if (event.wd == writeWatch) order.push_back(1);
    }
    // event.len counts the name bytes that may follow the fixed part; leaving them out would put
    // the next step in the middle of an event.
    at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
  }
  return order;
}

TEST(ChannelEnd, DestructionSendsCmdEndThenClosesTheReadHandleThenTheWriteHandle) {
  // Files stand in for the two pipe ends, so that each close shows as an event of its own, in
  // the order the closes happened.
  char dir[] = "/tmp/velmo-link-test.XXXXXX";
  // mkdtemp writes the final name over the X's, which is why dir is a writable array and the paths
  // are built only afterwards.
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string readPath = std::string(dir) + "/replies";
  const std::string writePath = std::string(dir) + "/sent";
  const ChildOutcome out = runInChild({"", true, false}, [&](HFILE, HFILE, Reporter& report) {
    const int replyFd = ::open(readPath.c_str(), O_RDONLY | O_CREAT, 0600);
    const int sentFd = ::open(writePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Non-blocking, so that a channel that closed nothing leads to an empty order and a failed
    // comparison instead of a read that hangs.
    const int watcher = ::inotify_init1(IN_NONBLOCK);
    const int readWatch =
        ::inotify_add_watch(watcher, readPath.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
    const int writeWatch =
        ::inotify_add_watch(watcher, writePath.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
    { ParentChannel channel(static_cast<HFILE>(replyFd), static_cast<HFILE>(sentFd)); }
    // The channel's block has ended here, so its destructor has run and the close events are
    // waiting in the queue.
    std::string order;
    for (int which : closeOrder(watcher, readWatch, writeWatch))
      order += which == 0 ? "read " : "write ";
    report.say(order);
    // F_GETFD fails on a descriptor that is not open, which makes it a check without side effects.
    report.say(::fcntl(replyFd, F_GETFD) < 0 && ::fcntl(sentFd, F_GETFD) < 0 ? "both closed"
                                                                             : "left open");
  });
  EXPECT_EQ(out.exitCode, 0) << out.stderrBytes;
  EXPECT_EQ(out.report, "read write \nboth closed\n");
  std::FILE* sent = std::fopen(writePath.c_str(), "rb");
  ASSERT_NE(sent, nullptr);
  // Larger than the one byte expected, so that surplus output would be read and fail the
  // comparison.
  char bytes[8];
  const std::size_t n = std::fread(bytes, 1, sizeof bytes, sent);
  std::fclose(sent);
  EXPECT_EQ(std::string(bytes, n), b(2)) << "CMD_END and nothing more";
  ::unlink(readPath.c_str());
  ::unlink(writePath.c_str());
  ::rmdir(dir);
}

}  // namespace
