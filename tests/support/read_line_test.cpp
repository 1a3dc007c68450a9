// readLine over text-mode streams: lines cut to the buffer, the rest of a long line passed
// over, carriage returns dropped and Ctrl-Z ending the data, whatever the stream's buffer
// size (the runs of bytes it moves end at every possible place in a line).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "support/file_util.h"
#include "tests/common/file_fixture.h"

namespace {

using support_test::ScratchDir;

struct Case {
  const char* label;
  std::string bytes;
  int32_t size;  // readLine's buffer size
  std::vector<std::string> lines;
};

// Every line readLine returns until it returns none, checking the length it reports.
std::vector<std::string> readAll(DosStream* stream, int32_t size) {
  std::vector<std::string> lines;
  std::vector<char> buffer(static_cast<size_t>(size) + 4, 'X');
  for (int guard = 0; guard < 1000; ++guard) {
    int32_t length = -7;
    char* line = readLine(buffer.data(), size, stream, &length);
    if (line == nullptr) {
      EXPECT_EQ(length, -7) << "the length is not written at the end";
      break;
    }
    EXPECT_EQ(line, buffer.data());
    EXPECT_EQ(static_cast<size_t>(length), std::string(line).size());
    EXPECT_LT(length, size);
    EXPECT_EQ(buffer[static_cast<size_t>(size)], 'X') << "nothing written beyond the size";
    lines.emplace_back(line);
  }
  return lines;
}

TEST(ReadLineTest, LinesOfATextStream) {
  const std::string exact(9, 'e');  // 9 characters: size 10 less one
  const Case cases[] = {
      {"plain lines", "one\ntwo\n", 10, {"one", "two"}},
      {"n - 1 characters and the next line", exact + "\nnext\n", 10, {exact, "next"}},
      {"a longer line is cut, its tail passed over", exact + "tail\nnext\n", 10, {exact, "next"}},
      {"a long last line without line feed", exact + "tail", 10, {exact}},
      {"empty lines", "\n\nx\n\n", 10, {"", "", "x", ""}},
      {"last line without line feed", "one\ntwo", 10, {"one", "two"}},
      {"carriage return before line feed", "one\r\ntwo\r\n", 10, {"one", "two"}},
      {"carriage returns anywhere are dropped", "o\rne\r\r\n\rtwo", 10, {"one", "two"}},
      {"carriage returns do not count towards the size",
       "abcdefghi\r\r\r\nz\n",
       10,
       {"abcdefghi", "z"}},
      {"a line of carriage returns only is empty", "\r\r\nx\n", 10, {"", "x"}},
      {"a lone carriage return inside a CR LF line", "a\rb\r\nc\r\n", 10, {"ab", "c"}},
      {"two carriage returns before the line feed", "ab\r\r\ncd\n", 10, {"ab", "cd"}},
      {"n - 1 characters and CR LF", exact + "\r\nnext\r\n", 10, {exact, "next"}},
      {"n characters and CR LF", exact + "z\r\nnext\r\n", 10, {exact, "next"}},
      {"a lone carriage return is no line", "\r", 10, {}},
      {"Ctrl-Z ends the data", "one\ntwo\x1Athree\nfour\n", 10, {"one", "two"}},
      {"Ctrl-Z at the start",
       "\x1A"
       "one\n",
       10,
       {}},
      {"empty data", "", 10, {}},
      {"one line feed", "\n", 10, {""}},
      {"size 2 sees one character", "abc\n\nd", 2, {"a", "", "d"}},
      {"size 1 sees no character but every line", "abc\n\nd", 1, {"", "", ""}},
      {"size 1 and carriage returns only", "\r\r", 1, {}},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    const std::string name = dir.write("list.txt", c.bytes);
    for (ULONG bufferSize : {1U, 2U, 3U, 5U, 8192U}) {
      DosStream* stream = dosOpenStream(name.c_str(), "rt", OPEN_SHARE_DENYNONE);
      ASSERT_NE(stream, nullptr);
      ASSERT_TRUE(dosSetStreamBuffer(stream, bufferSize));
      EXPECT_EQ(readAll(stream, c.size), c.lines) << c.label << ", stream buffer " << bufferSize;
      dosCloseStream(stream);
    }
  }
}

TEST(ReadLineTest, LineLongerThanTheStreamBufferComesBackWhole) {
  ScratchDir dir;
  const std::string longLine(20000, 'q');
  const std::string name = dir.write("list.txt", longLine + "\r\nafter\n");
  DosStream* stream = dosOpenStream(name.c_str(), "rt", OPEN_SHARE_DENYNONE);
  ASSERT_NE(stream, nullptr);
  const std::vector<std::string> expected = {longLine, "after"};
  EXPECT_EQ(readAll(stream, 20001), expected);
  dosCloseStream(stream);
}

// Lines of every length around the widths in which the stream scans for line ends, each
// ending in LF or CR LF, with buffers that end inside and between lines.
TEST(ReadLineTest, EveryLineLengthAndLineEnd) {
  std::string bytes;
  std::vector<std::string> expected;
  for (size_t length = 0; length <= 140; ++length) {
    std::string line;
    for (size_t i = 0; i < length; ++i) {
      line += static_cast<char>('a' + (i + length) % 26);
    }
    bytes += line + (length % 2 == 0 ? "\r\n" : "\n");
    expected.push_back(line.substr(0, 99));
  }
  ScratchDir dir;
  const std::string name = dir.write("list.txt", bytes);
  for (ULONG bufferSize : {37U, 64U, 100U, 8192U}) {
    DosStream* stream = dosOpenStream(name.c_str(), "rt", OPEN_SHARE_DENYNONE);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(dosSetStreamBuffer(stream, bufferSize));
    EXPECT_EQ(readAll(stream, 100), expected) << "stream buffer " << bufferSize;
    dosCloseStream(stream);
  }
}

TEST(ReadLineTest, NoStreamOrNoBufferIsTheEnd) {
  char buffer[4] = {'X', 'X', 'X', 'X'};
  int32_t length = -7;
  EXPECT_EQ(readLine(buffer, 4, nullptr, &length), nullptr);
  EXPECT_EQ(length, -7);
  EXPECT_EQ(buffer[0], 'X');
}

}  // namespace
