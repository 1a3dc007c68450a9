// Every way a transfer can fail, each a fatal stop: exit 255, exactly the 22 bytes of the
// fatal text on handle 2, nothing more to the parent, and a malformed reply judged by its
// length before any of its data is read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "link/parent_channel.h"
#include "link/parent_link.h"
#include "link/records.h"
#include "tests/common/channel_child_fixture.h"

namespace {

using linktest::ChildOutcome;
using linktest::FATAL_TEXT;
using linktest::hex;
using linktest::le32;
using linktest::ParentScript;
using linktest::Reporter;
using linktest::runInChild;
using linktest::wireString;

std::string b(int value) { return std::string(1, static_cast<char>(value)); }

// The operations of the channel, each as the body of a child; the channel is left without
// its destructor, so anything after the failing operation would show as sent bytes or as
// the report line "returned".
using Operation = void (*)(ParentChannel& channel);

void settingsOp(ParentChannel& channel) {
  BbsSettings settings;
  channel.fetchSettings(settings);
}
void firstAreaOp(ParentChannel& channel) {
  char tag[AREA_TAG_SIZE];
  channel.nextArea(tag, true);
}
void nextAreaOp(ParentChannel& channel) {
  char tag[AREA_TAG_SIZE];
  channel.nextArea(tag, false);
}
void findAreaOp(ParentChannel& channel) {
  char directory[AREA_DIR_SIZE];
  channel.findArea("FILES1", directory);
}
void extractDizOp(ParentChannel& channel) { channel.extractDiz("A.ZIP"); }
void hatchOp(ParentChannel& channel) { channel.sendHatch(createEmptyRequest()); }
void dialogDoneOp(ParentChannel& channel) { channel.dialogDone(); }

const std::string SETTINGS_SENT = b(1);
const std::string AREA_SENT = b(2);
const std::string NEXT_SENT = b(3);
const std::string FIND_SENT = b(4) + wireString("FILES1");
const std::string DIZ_SENT = b(6) + wireString("A.ZIP");
std::string hatchSent() {
  const HatchRequest request = createEmptyRequest();
  return b(1) + le32(HATCH_REQUEST_SIZE) +
         std::string(reinterpret_cast<const char*>(&request), sizeof request);
}

struct FailureCase {
  const char* what;
  Operation operation;
  ParentScript parent;
  std::string sent;    // everything the parent receives: the message, nothing after it
  std::string unread;  // reply bytes the child must leave alone
};

std::vector<FailureCase> failureCases() {
  const std::string settings15(15, '\x01');
  return {
      // The parent gone while the program waits for each kind of reply.
      {"parent gone before the settings", settingsOp, {"", true, false}, SETTINGS_SENT, ""},
      {"parent gone before the first area tag", firstAreaOp, {"", true, false}, AREA_SENT, ""},
      {"parent gone before the next area tag", nextAreaOp, {"", true, false}, NEXT_SENT, ""},
      {"parent gone before the area directory", findAreaOp, {"", true, false}, FIND_SENT, ""},
      {"parent gone before the extraction status", extractDizOp, {"", true, false}, DIZ_SENT, ""},
      {"parent gone before the hatch acknowledgement", hatchOp, {"", true, false}, hatchSent(), ""},
      {"parent gone inside a string's data",
       firstAreaOp,
       {le32(7) + "FIL", true, false},
       AREA_SENT,
       ""},
      {"parent gone inside the settings block",
       settingsOp,
       {le32(15) + "12345", true, false},
       SETTINGS_SENT,
       ""},
      // A short read with the pipe still open: the transfer is not retried or continued.
      {"length field short by two bytes, pipe open",
       firstAreaOp,
       {std::string("\x07\x00", 2), false, false},
       AREA_SENT,
       ""},
      {"string data short, pipe open", findAreaOp, {le32(7) + "/a/", false, false}, FIND_SENT, ""},
      {"settings block short, pipe open",
       settingsOp,
       {le32(15) + std::string(9, '\0'), false, false},
       SETTINGS_SENT,
       ""},
      // The parent stopped reading: the very first write fails.
      {"parent gone before the command byte", dialogDoneOp, {"", true, true}, "", ""},
      // Replies that break their buffers' limits, refused on their length field alone.
      {"area tag of 80 characters",
       firstAreaOp,
       {wireString(std::string(80, 'T')), true, false},
       AREA_SENT,
       std::string(80, 'T') + std::string(1, '\0')},
      {"next area tag of 80 characters",
       nextAreaOp,
       {wireString(std::string(80, 'T')), true, false},
       NEXT_SENT,
       std::string(80, 'T') + std::string(1, '\0')},
      {"directory of 259 characters",
       findAreaOp,
       {wireString("/" + std::string(257, 'd') + "/"), true, false},
       FIND_SENT,
       "/" + std::string(257, 'd') + "/" + std::string(1, '\0')},
      {"string length 0xFFFFFFF0 with nothing after it",
       firstAreaOp,
       {le32(0xFFFFFFF0U), false, false},
       AREA_SENT,
       ""},
      {"tag of length 0 (the empty string has length 1)",
       firstAreaOp,
       {le32(0) + "X", true, false},
       AREA_SENT,
       "X"},
      {"directory of length 0", findAreaOp, {le32(0), false, false}, FIND_SENT, ""},
      {"settings block of 14 bytes",
       settingsOp,
       {le32(14) + std::string(14, '\x02'), true, false},
       SETTINGS_SENT,
       std::string(14, '\x02')},
      {"settings block of 16 bytes",
       settingsOp,
       {le32(16) + settings15 + "!", true, false},
       SETTINGS_SENT,
       settings15 + "!"},
      {"settings block of length 0", settingsOp, {le32(0), false, false}, SETTINGS_SENT, ""},
      // A string whose last byte is not its NUL.
      {"area tag without its NUL", firstAreaOp, {le32(3) + "ABC", true, false}, AREA_SENT, ""},
      {"directory without its NUL", findAreaOp, {le32(4) + "/a/b", true, false}, FIND_SENT, ""},
      {"NUL inside but not last",
       firstAreaOp,
       {le32(4) + std::string("A\0BC", 4), true, false},
       AREA_SENT,
       ""},
      // A refused request.
      {"CMD_HATCH answered with 0", hatchOp, {b(0), false, false}, hatchSent(), ""},
      {"CMD_HATCH answered with 2", hatchOp, {b(2), false, false}, hatchSent(), ""},
      {"CMD_HATCH answered with 0xFF", hatchOp, {b(0xFF), false, false}, hatchSent(), ""},
  };
}

TEST(ChannelFailure, EveryFailureIsAFatalStopWithNothingMoreToTheParent) {
  for (const FailureCase& c : failureCases()) {
    SCOPED_TRACE(c.what);
    const Operation operation = c.operation;
    const ChildOutcome out = runInChild(c.parent, [operation](HFILE r, HFILE w, Reporter& report) {
      // Owned by nothing: a destructor would send CMD_END, which a fatal stop must never do.
      auto* channel = new ParentChannel(r, w);
      operation(*channel);
      report.say("returned");
    });
    EXPECT_EQ(out.signal, 0) << "the child hung or was killed instead of stopping";
    EXPECT_EQ(out.exitCode, 255);
    EXPECT_EQ(out.stderrBytes, FATAL_TEXT);
    EXPECT_EQ(hex(out.sent), hex(c.sent));
    EXPECT_EQ(out.report, "");
    EXPECT_EQ(hex(out.unread), hex(c.unread));
  }
}

TEST(ChannelFailure, AParentGoneAtTheEndMakesCmdEndAFatalStop) {
  const ChildOutcome out = runInChild(
      {"", true, true}, [](HFILE r, HFILE w, Reporter&) { ParentChannel channel(r, w); });
  EXPECT_EQ(out.exitCode, 255);
  EXPECT_EQ(out.stderrBytes, FATAL_TEXT);
}

TEST(ChannelFailure, HandlesThatAreNotOpenStopAtTheFirstTransfer) {
  // Numbers from a command line that name no usable handle.
  const ChildOutcome out = runInChild({"", true, false}, [](HFILE, HFILE, Reporter& report) {
    ParentChannel channel(4000, 4001);
    BbsSettings settings;
    channel.fetchSettings(settings);
    report.say("returned");
  });
  EXPECT_EQ(out.exitCode, 255);
  EXPECT_EQ(out.stderrBytes, FATAL_TEXT);
  EXPECT_EQ(out.report, "");
}

TEST(ChannelFailure, AShortWriteIsAFatalStopAndIsNotContinued) {
  // A file size limit makes the kernel take only part of a write: the length field fits
  // whole, the text only in part.
  char path[] = "/tmp/velmo-short-write.XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  const ChildOutcome out = runInChild({"", true, false}, [fd](HFILE r, HFILE, Reporter& report) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{6, 6};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto* link = new ParentLink(r, static_cast<HFILE>(fd));
    link->sendString("abc");
    report.say("returned");
  });
  EXPECT_EQ(out.exitCode, 255);
  EXPECT_EQ(out.stderrBytes, FATAL_TEXT);
  EXPECT_EQ(out.report, "");
  char bytes[16];
  const ssize_t n = ::pread(fd, bytes, sizeof bytes, 0);
  ::close(fd);
  ::unlink(path);
  ASSERT_GE(n, 0);
  EXPECT_EQ(hex(std::string(bytes, static_cast<std::size_t>(n))), "04 00 00 00 61 62");
}

}  // namespace
