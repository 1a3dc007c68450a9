// Text-mode streams of the base services: what "rt" and "rb" deliver, rewinding, a buffer
// change in the middle of the data, sharing values as advisory locks, and the failure
// indicator behind accessRefused.
#include "platform/dos/streams.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "support/file_util.h"
#include "tests/common/file_fixture.h"

namespace {

using support_test::LockHolder;
using support_test::ScratchDir;

std::string readRest(DosStream* stream) {
  std::string all;
  char chunk[7];
  for (ULONG got = 0; (got = dosReadStream(stream, chunk, sizeof chunk)) > 0;) {
    all.append(chunk, got);
  }
  return all;
}

TEST(DosStreamTest, ModesDeliver) {
  struct Case {
    const char* mode;
    std::string bytes;
    std::string delivered;
  };
  const Case cases[] = {
      {"rt", "a\r\nb\rc\r", "a\nbc"},
      {"r", "a\r\nb", "a\nb"},
      {"rt", "one\x1Atwo", "one"},
      {"rt", std::string(10000, 'x') + "\x1A" + "rest", std::string(10000, 'x')},
      {"rb",
       "a\r\nb\x1A"
       "c",
       "a\r\nb\x1A"
       "c"},
      {"rt", std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    const std::string name = dir.write("data", c.bytes);
    DosStream* stream = dosOpenStream(name.c_str(), c.mode, OPEN_SHARE_DENYNONE);
    ASSERT_NE(stream, nullptr) << c.mode;
    EXPECT_EQ(readRest(stream), c.delivered) << c.mode;
    EXPECT_TRUE(dosStreamAtEnd(stream));
    EXPECT_FALSE(dosStreamError(stream));
    dosCloseStream(stream);
  }
}

TEST(DosStreamTest, UnknownModesAndSharesAreRefusedAsParameters) {
  ScratchDir dir;
  const std::string name = dir.write("data", "x");
  for (const char* mode : {"w", "r+", "rx", ""}) {
    EXPECT_EQ(dosOpenStream(name.c_str(), mode, OPEN_SHARE_DENYNONE), nullptr) << mode;
    EXPECT_EQ(dosStreamLastError(), static_cast<APIRET>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_EQ(dosOpenStream(name.c_str(), "rt", 0x70), nullptr);
  EXPECT_EQ(dosStreamLastError(), static_cast<APIRET>(ERROR_INVALID_PARAMETER));
}

TEST(DosStreamTest, RewindStartsAgainAfterTheEndAndAfterCtrlZ) {
  ScratchDir dir;
  const std::string name = dir.write("data", "first\nsecond\x1Ahidden");
  DosStream* stream = dosOpenStream(name.c_str(), "rt", OPEN_SHARE_DENYNONE);
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(dosSetStreamBuffer(stream, 4));
  EXPECT_EQ(readRest(stream), "first\nsecond");
  EXPECT_TRUE(dosStreamAtEnd(stream));
  dosRewindStream(stream);
  EXPECT_FALSE(dosStreamAtEnd(stream));
  EXPECT_FALSE(dosStreamError(stream));
  EXPECT_EQ(readRest(stream), "first\nsecond");
  dosCloseStream(stream);
}

TEST(DosStreamTest, BufferChangeKeepsWhatIsBuffered) {
  ScratchDir dir;
  const std::string name = dir.write("data", "abcdefghijklmnopqrstuvwxyz");
  DosStream* stream = dosOpenStream(name.c_str(), "rt", OPEN_SHARE_DENYNONE);
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(dosSetStreamBuffer(stream, 10));
  char first[3];
  ASSERT_EQ(dosReadStream(stream, first, 3), 3U);  // 7 more bytes wait in the buffer
  EXPECT_FALSE(dosSetStreamBuffer(stream, 6)) << "smaller than what is buffered";
  EXPECT_FALSE(dosSetStreamBuffer(stream, 0));
  EXPECT_TRUE(dosSetStreamBuffer(stream, 8192));
  EXPECT_EQ(std::string(first, 3) + readRest(stream), "abcdefghijklmnopqrstuvwxyz");
  dosCloseStream(stream);
}

// The bytes in hand are the buffer's raw bytes from the position on, refilled when all are
// passed over, at most the buffer's size each time; passing over them is reading them, and a
// Ctrl-Z that a reader reports ends the data there in text mode, however much the file holds.
TEST(DosStreamTest, BytesInHandArePassedOverAsReadingThemWould) {
  ScratchDir dir;
  const std::string name = dir.write("data", "ab\r\ncd\nxef\x1Agh\nij\n");
  for (const char* mode : {"rt", "rb"}) {
    SCOPED_TRACE(mode);
    const bool text = mode[1] == 't';
    DosStream* stream = dosOpenStream(name.c_str(), mode, OPEN_SHARE_DENYNONE);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(dosSetStreamBuffer(stream, 8));
    DosStreamBytes in = dosStreamBytesInHand(stream);
    EXPECT_EQ(std::string(in.bytes, in.count), "ab\r\ncd\nx");
    EXPECT_EQ(in.text, text);
    dosPassStreamBytes(stream, 4);
    char line[16];
    EXPECT_EQ(std::string(line, dosReadStreamLine(stream, line, sizeof line)), "cd\n");
    in = dosStreamBytesInHand(stream);
    EXPECT_EQ(std::string(in.bytes, in.count), "x");
    dosPassStreamBytes(stream, in.count);
    in = dosStreamBytesInHand(stream);
    EXPECT_EQ(std::string(in.bytes, in.count), "ef\x1Agh\nij");
    dosPassStreamBytes(stream, 2);
    in = dosStreamBytesInHand(stream);
    ASSERT_EQ(std::string(in.bytes, in.count), "\x1Agh\nij");
    dosEndStreamAt(stream, 0);
    EXPECT_EQ(readRest(stream), text ? "" : "\x1Agh\nij\n");
    in = dosStreamBytesInHand(stream);
    EXPECT_EQ(in.count, 0U);
    EXPECT_TRUE(dosStreamAtEnd(stream));
    dosCloseStream(stream);
  }
}

TEST(DosStreamTest, SharingValuesAgainstAnotherProcesssLock) {
  struct Case {
    int heldLock;
    ULONG share;
    bool opens;
  };
  const Case cases[] = {
      {LOCK_EX, OPEN_SHARE_DENYWRITE, false},     {LOCK_EX, OPEN_SHARE_DENYNONE, true},
      {LOCK_SH, OPEN_SHARE_DENYWRITE, true},      {LOCK_SH, OPEN_SHARE_DENYNONE, true},
      {LOCK_SH, OPEN_SHARE_DENYREADWRITE, false},
  };
  ScratchDir dir;
  const std::string name = dir.write("data", "x");
  for (const Case& c : cases) {
    LockHolder lock(name, c.heldLock);
    ASSERT_TRUE(lock.holding());
    DosStream* stream = dosOpenStream(name.c_str(), "rt", c.share);
    EXPECT_EQ(stream != nullptr, c.opens) << "lock " << c.heldLock << ", share " << c.share;
    if (!c.opens) {
      EXPECT_EQ(dosStreamLastError(), static_cast<APIRET>(ERROR_LOCK_VIOLATION));
    }
    dosCloseStream(stream);
  }
}

// DENYWRITE holds a shared lock while the stream is open: another process cannot take an
// exclusive one until the stream is closed.
TEST(DosStreamTest, DenyWriteHoldsASharedLockWhileOpen) {
  ScratchDir dir;
  const std::string name = dir.write("data", "x");
  DosStream* stream = dosOpenStream(name.c_str(), "rt", OPEN_SHARE_DENYWRITE);
  ASSERT_NE(stream, nullptr);
  {
    LockHolder writer(name, LOCK_EX | LOCK_NB);
    EXPECT_FALSE(writer.holding());
  }
  {
    LockHolder reader(name, LOCK_SH | LOCK_NB);
    EXPECT_TRUE(reader.holding());
  }
  dosCloseStream(stream);
  LockHolder writer(name, LOCK_EX | LOCK_NB);
  EXPECT_TRUE(writer.holding());
}

TEST(DosStreamTest, FailuresAndTheirCodes) {
  ScratchDir dir;
  mkfifo(dir.path("fifo").c_str(), 0644);
  struct Case {
    std::string name;
    APIRET code;
  };
  const Case cases[] = {
      {dir.path("missing"), ERROR_FILE_NOT_FOUND},
      {dir.path("missing/below"), ERROR_FILE_NOT_FOUND},
      {dir.root(), ERROR_OPEN_FAILED},        // a directory: no refusal
      {dir.path("fifo"), ERROR_OPEN_FAILED},  // opens without waiting for a writer
      {"/dev/null", ERROR_OPEN_FAILED},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dosOpenStream(c.name.c_str(), "rt", OPEN_SHARE_DENYWRITE), nullptr) << c.name;
    EXPECT_EQ(dosStreamLastError(), c.code) << c.name;
  }
}

// OPEN_FLAGS_REGULAR_NOFOLLOW opens only a regular file that is the entry itself; a link,
// symbolic or hard, is refused whatever it leads to, and neither a FIFO nor a device is opened (a
// FIFO without a writer would otherwise be opened and refused only afterwards). None of the
// refusals is one that waiting could end. Without the flag a link to a file is followed, as before.
TEST(DosStreamTest, RegularNoFollowOpensOnlyTheEntryItselfAsAFile) {
  ScratchDir dir;
  const std::string file = dir.write("file", "text");
  ASSERT_EQ(mkfifo(dir.path("fifo").c_str(), 0644), 0);
  dir.makeDirectory("sub");
  ASSERT_EQ(symlink(file.c_str(), dir.path("to-file").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", dir.path("to-zero").c_str()), 0);
  ASSERT_EQ(symlink(dir.path("fifo").c_str(), dir.path("to-fifo").c_str()), 0);
  ASSERT_EQ(symlink(dir.path("nothing").c_str(), dir.path("dangling").c_str()), 0);
  const std::string shared = dir.write("shared", "two names");
  ASSERT_EQ(link(shared.c_str(), dir.path("second-name").c_str()), 0);
  struct Case {
    std::string name;
    bool opens;
    APIRET code;  // when refused
  };
  const Case cases[] = {
      {file, true, NO_ERROR},
      {shared, false, ERROR_OPEN_FAILED},  // a file with a second name is nobody's own
      {dir.path("second-name"), false, ERROR_OPEN_FAILED},
      {dir.path("to-file"), false, ERROR_OPEN_FAILED},
      {dir.path("to-zero"), false, ERROR_OPEN_FAILED},
      {dir.path("to-fifo"), false, ERROR_OPEN_FAILED},
      {dir.path("dangling"), false, ERROR_OPEN_FAILED},
      {dir.path("fifo"), false, ERROR_OPEN_FAILED},
      {"/dev/null", false, ERROR_OPEN_FAILED},
      {dir.path("sub"), false, ERROR_OPEN_FAILED},
      {dir.path("missing"), false, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    DosStream* stream =
        dosOpenStream(c.name.c_str(), "rt", OPEN_SHARE_DENYWRITE | OPEN_FLAGS_REGULAR_NOFOLLOW);
    EXPECT_EQ(stream != nullptr, c.opens) << c.name;
    if (stream != nullptr) {
      EXPECT_EQ(readRest(stream), "text");
      dosCloseStream(stream);
    } else {
      EXPECT_EQ(dosStreamLastError(), c.code) << c.name;
      EXPECT_FALSE(accessRefused()) << c.name;
    }
  }
  DosStream* followed = dosOpenStream(dir.path("to-file").c_str(), "rt", OPEN_SHARE_DENYNONE);
  ASSERT_NE(followed, nullptr);
  EXPECT_EQ(readRest(followed), "text");
  dosCloseStream(followed);
}

// The refusals that make waiting worthwhile: access, a busy object and a lock conflict.
TEST(DosStreamTest, RefusalsBehindAccessRefused) {
  struct Case {
    int value;
    bool refused;
  };
  const Case cases[] = {
      {EACCES, true},  {EPERM, true},    {EBUSY, true}, {ETXTBSY, true}, {EWOULDBLOCK, true},
      {ENOENT, false}, {ENOTDIR, false}, {EIO, false},  {EISDIR, false}, {EMFILE, false},
  };
  for (const Case& c : cases) {
    dosNoteFailure(dosErrorFromErrno(c.value, ERROR_OPEN_FAILED));
    EXPECT_EQ(accessRefused(), c.refused) << std::strerror(c.value);
  }
}

}  // namespace
