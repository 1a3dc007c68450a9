// FilesBbsReader: which entry a name finds, what of its line and its continuation lines
// becomes the description under the layout settings, where the list is looked for, and that
// the caller's buffer is written only when an entry was found.
#include "support/files_bbs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/common/file_fixture.h"

namespace {

using support_test::runUnprivileged;
using support_test::ScratchDir;
using support_test::SleepCounter;

// In a case's expected description: the buffer keeps what it held.
const std::string UNTOUCHED = "<untouched>";

// What the buffer holds before the search: size - 1 letters U and a NUL.
std::string sentinelFor(int32_t size) {
  // A size of 1 leaves room for the NUL alone, and 0 or a negative size holds nothing, so these
  // give an empty string. The test on size also keeps a negative value from turning into a huge
  // size_t.
  return std::string(size > 1 ? static_cast<size_t>(size - 1) : 0, 'U');
}

std::string blanks(size_t n) { return std::string(n, ' '); }

// One row of a lookup table. Rows are filled by position and the defaulted settings come last, so
// a row that changes one of them must restate those before it: flags 1 is written as 256, ' ', 31,
// 1.
struct Lookup {
  const char* label;
  std::string list;
  const char* name;
  int32_t result;
  // UNTOUCHED here, together with result 0, describes an entry that is found while the buffer is
  // too small to be written at all.
  std::string description;  // expected when result is 0
  int32_t lineLength = 256;
  // A blank selects continuation lines recognised by their indentation; another character is a
  // marker that has to stand in front of the continued text.
  char contChar = ' ';
  // With a blank contChar this is the number of leading columns a continuation line needs and
  // loses. 0 makes each later line a continuation, and -1 turns continuation lines off.
  int32_t contColumn = 31;
  // Bits 0-1 choose the date order, 0x4000 keeps the blank after a continuation marker, and 0x8000
  // leaves size and date columns in the text.
  uint16_t flags = 0;
  int32_t descSize = 1024;
};

// Writes the list as the directory's Files.Bbs, looks the name up through a reader of the
// directory and reports what the description buffer holds afterwards. Every byte beyond the
// description size must stay as it was.
int32_t lookUp(const ScratchDir& dir, const Lookup& c, std::string& description) {
  // The rows of a table share one directory, so each row's list takes the place of the previous
  // one under the same name.
  dir.write("Files.Bbs", c.list);
  const size_t size = c.descSize > 0 ? static_cast<size_t>(c.descSize) : 0;
  // Sixteen guard bytes follow the part the reader may use. They hold X while the usable part
  // holds U, so a stray write shows up even when the description size is 0.
  std::vector<char> buffer(size + 16, 'X');
  // With size 0 the sentinel's NUL would land on the first guard byte and fail the check below.
  if (size > 0) {
    const std::string sentinel = sentinelFor(c.descSize);
    std::memcpy(buffer.data(), sentinel.c_str(), sentinel.size() + 1);
  }
  // The reader gets descSize as the row states it, negative values included; the clamped size
  // serves the test's own buffer only.
  FilesBbsReader reader(dir.root().c_str(), c.descSize, c.lineLength, c.contChar, c.contColumn,
                        c.flags);
  const int32_t result = reader.find(c.name, buffer.data());
  for (size_t i = size; i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], 'X') << c.label << ": written beyond the description size at " << i;
  }
  // A buffer of size 0 holds nothing but guard bytes and has no NUL, so it can't be read as a C
  // string.
  description = size > 0 ? std::string(buffer.data()) : std::string();
  return result;
}

// Runs the rows one after another with EXPECT checks, so a failing row is reported by its label
// and the rest still run.
void expectLookups(const std::vector<Lookup>& cases) {
  ScratchDir dir;
  for (const Lookup& c : cases) {
    std::string description;
    EXPECT_EQ(lookUp(dir, c, description), c.result) << c.label;
    // A row whose result is not 0 needs no description, because the buffer must then still equal
    // its sentinel. For a size of 0 or less both sides are empty, and the guard bytes in lookUp do
    // the real checking.
    const bool untouched = c.result != 0 || c.description == UNTOUCHED;
    EXPECT_EQ(description, untouched ? sentinelFor(c.descSize) : c.description) << c.label;
  }
}

// The bytes \xC4 and \xE4 differ by 0x20, just as A and a do, so folding by that bit without a
// range check would wrongly match them. Literals are split after \x1A where a letter such as B
// follows, since B would otherwise be read as another hex digit.
TEST(FilesBbsTest, NamesAndEntryLines) {
  expectLookups({
      {"exact name", "REPORT.ZIP Monthly report\n", "REPORT.ZIP", 0, "Monthly report"},
      {"letter case of A-Z ignored", "Report.Zip Monthly report\n", "rEPORT.zIP", 0,
       "Monthly report"},
      {"no other characters folded", "\xC4X.ZIP text\n", "\xE4X.ZIP", 1, ""},
      {"name followed by a tab", "REPORT.ZIP\tMonthly report\n", "report.zip", 0, "Monthly report"},
      {"name alone on its line", "REPORT.ZIP\n", "report.zip", 0, ""},
      {"longer first token never matches", "REPORT.ZIPX text\n", "report.zip", 1, ""},
      {"shorter first token never matches", "REPORT.ZI text\n", "report.zip", 1, ""},
      {"a name with a blank never matches", "REPORT text\n", "REPORT text", 1, ""},
      {"an empty name never matches", "REPORT text\n", "", 1, ""},
      {"a line that begins with a blank is no entry", " REPORT.ZIP text\n", "report.zip", 1, ""},
      {"a line that begins with a tab is no entry", "\tREPORT.ZIP text\n", "report.zip", 1, ""},
      {"dash and blank is a comment", "- REPORT.ZIP\n-\tREPORT.ZIP\n", "-", 1, ""},
      {"dash and another character is an entry", "-REPORT.ZIP text\n", "-report.zip", 0, "text"},
      {"a line above ~ is no entry", "\x80REPORT text\n", "\x80REPORT", 1, ""},
      {"the last of two entries wins", "A.ZIP first\nA.ZIP second\n", "a.zip", 0, "second"},
      {"even when it is empty", "A.ZIP first\nB.ZIP other\na.zip\n", "a.zip", 0, ""},
      {"not in the list", "A.ZIP first\nB.ZIP other\n", "c.zip", 1, ""},
      {"empty list", "", "a.zip", 1, ""},
      {"trailing blanks stay", "A.ZIP text  \n", "a.zip", 0, "text  "},
      {"blanks and tabs after the name are skipped", "A.ZIP \t  text\n", "a.zip", 0, "text"},
      {"CR LF list", "A.ZIP text\r\n" + blanks(31) + "more\r\nB.ZIP x\r\n", "a.zip", 0,
       "text\nmore"},
      {"Ctrl-Z ends the list",
       "A.ZIP text\n\x1A"
       "B.ZIP other\n",
       "b.zip", 1, ""},
      {"Ctrl-Z ends a description",
       "A.ZIP text\x1A"
       "more\n",
       "a.zip", 0, "text"},
      {"a carriage return before the name is no character", "B.ZIP x\n\rA.ZIP text\n", "a.zip", 0,
       "text"},
      {"a name that begins with a digit", "10.ZIP x\n1.ZIP text\n", "1.zip", 0, "text"},
      {"an entry right after a description's last line",
       "A.ZIP first\n" + blanks(31) + "more\nA.ZIP second\n", "a.zip", 0, "second"},
  });
}

// Lists longer than the reader's 8192-byte buffer: the entry is found, in either letter case
// and with either line end, wherever its line and its continuation line fall against the
// buffer's refills, and the last of two entries still wins across them.
TEST(FilesBbsTest, EntriesAreFoundWhereverTheyFallAgainstTheBuffer) {
  ScratchDir dir;
  for (const char* lineEnd : {"\n", "\r\n"}) {
    // The step of 3 makes shift alternate between even and odd, which also alternates the letter
    // case of the entry. Its line starts at offsets 8122 to 8260: at shift 0 the refill falls
    // inside the continuation line, at 69 after the entry's first byte, and from 72 on before the
    // entry.
    for (size_t shift = 0; shift < 140; shift += 3) {
      // An earlier entry for the same name, far from the refill. A search that loses the later one
      // at the buffer's edge would return "the first one".
      std::string list = "TARGET.ZIP 10 01-01-20 the first one" + std::string(lineEnd);
      // Filler entries begin with T like the name sought, so a match on the first letter alone
      // doesn't settle a line.
      const std::string filler = "TIGER.ZIP 10 01-01-20 the filler line" + std::string(lineEnd) +
                                 blanks(31) + "with more of it" + lineEnd;
      // Stopping 90 bytes short leaves the list below 8102 bytes, so the padding computed next is
      // at least 13 and the unsigned subtraction can't wrap.
      while (list.size() + filler.size() < 8192 - 90) {
        list += filler;
      }
      // Padding that puts the entry's line at 8122 + shift, before, across and after the
      // first refill.
      const size_t padding = 8192 - 70 + shift - list.size() - 6 - std::strlen(lineEnd);
      list += "X.ZIP " + std::string(padding, 'x') + lineEnd;
      ASSERT_EQ(list.size(), 8192 - 70 + shift);
      // TARGETS.ZIP follows as a near miss: it shares the first six letters and must not displace
      // the entry above it. The size and date are recognised as columns, so the expected text
      // starts at "the last one".
      list += (shift % 2 == 0 ? "target.zip" : "TARGET.ZIP") +
              std::string(" 10 01-01-20 the last one") + lineEnd + blanks(31) + "continued" +
              lineEnd + "TARGETS.ZIP 1 01-01-20 not it" + lineEnd + filler + filler;
      ASSERT_GT(list.size(), 8192U);
      dir.write("Files.Bbs", list);
      FilesBbsReader reader(dir.root().c_str(), 64, 256, ' ', 31, 0);
      char description[64];
      ASSERT_EQ(reader.find("Target.Zip", description), 0) << shift;
      EXPECT_STREQ(description, "the last one\ncontinued")
          << "shift " << shift << ", CR " << (lineEnd[0] == '\r');
    }
  }
}

// Lines compared where they lie in the 8192-byte buffer: names that share all but their last
// characters with the one sought, carriage returns and Ctrl-Zs inside lines, in both letter
// cases and with both line ends, with the line that decides starting at every byte around
// the first refill, so that its name is cut by the buffer's end at every point.
TEST(FilesBbsTest, LinesComparedInPlaceAcrossTheBuffersEnd) {
  struct Seam {
    const char* label;
    // Each case is written once and expanded for both line ends, so a "%" can't appear as ordinary
    // text here.
    std::string lines;  // "%" stands for the line end
    int32_t result;
    const char* description;
  };
  // In the row of bytes above 0x7F, \xAE, \xD4, \xC9 and \xA0 are '.', 'T', 'I' and blank with the
  // top bit set. A comparison that loses that bit would take those lines for the entry.
  const Seam seams[] = {
      {"names that differ late",
       "TARGET99.ZIQ no%TARGET99.ZI no%TARGET99.ZIPS no%"
       "target99.zip yes%TARGET99.ZI_ no%",
       0, "yes"},
      {"the last of two wins", "Target99.Zip first%TARGET99.ZIQ no%TARGET99.ZIP second%", 0,
       "second"},
      {"a tab after the name", "TARGET99.ZIP\tyes%", 0, "yes"},
      {"the name alone on its line", "TARGET99.ZIP%TARGET99.ZIPX no%", 0, ""},
      {"a carriage return inside the name is no character", "TARGET99.Z\rIP yes%", 0, "yes"},
      {"a carriage return after the name", "TARGET99.ZIP\r yes%", 0, "yes"},
      {"Ctrl-Z in a line passed over", "TIGER.ZIP x\x1A%TARGET99.ZIP no%", 1, ""},
      {"Ctrl-Z inside the name", "TARGET99.Z\x1AIP no%", 1, ""},
      {"Ctrl-Z right after the name",
       "TARGET99.ZIP\x1A"
       " gone%",
       0, ""},
      {"Ctrl-Z after the entry",
       "TARGET99.ZIP yes%\x1A"
       "TARGET99.ZIP no%",
       0, "yes"},
      {"bytes above 0x7F beside the letters",
       "TARGET99\xAEZIP no%\xD4"
       "ARGET99.ZIP no%"
       "TARGET99.Z\xC9P no%TARGET99.ZIP\xA0no%",
       1, ""},
      {"carriage returns where the name's bytes are probed",
       "\rTARGET99.ZIP first%"
       "tARGET99.ZI\rP second%TARGET9\r9.ZIQ no%",
       0, "second"},
      {"Ctrl-Z in a run of lines passed over",
       "TIGER.ZIP x%TIGER.ZIP \x1A"
       "y%TARGET99.ZIP no%",
       1, ""},
  };
  ScratchDir dir;
  for (const Seam& seam : seams) {
    for (const char* lineEnd : {"\n", "\r\n"}) {
      std::string lines;
      for (const char c : seam.lines) {
        lines += c == '%' ? std::string(lineEnd) : std::string(1, c);
      }
      // The filler shares "TARGET99." with the name sought, so telling it apart needs the bytes of
      // the extension.
      const std::string filler = "TARGET99.ARJ 10 01-01-20 filler" + std::string(lineEnd);
      // The start runs from 8168 to 8194. For a seam that begins with the 12-byte name, start 8186
      // leaves "TARGET" before the refill and "99.ZIP" after it.
      for (size_t start = 8192 - 24; start <= 8192 + 2; ++start) {
        std::string list;
        // The 40 spare bytes keep the padding below positive once the 4 bytes of "X.Z " and the
        // line end are taken off.
        while (list.size() + filler.size() + 40 < start) {
          list += filler;
        }
        // A padding line that puts the seam's first line at `start`.
        const size_t padding = start - list.size() - 4 - std::strlen(lineEnd);
        list += "X.Z " + std::string(padding, 'x') + lineEnd;
        ASSERT_EQ(list.size(), start);
        // Two more filler lines carry the list past the 8192-byte buffer even when a short seam
        // starts at 8168. They hold no entry for the name, so they can't change the result.
        list += lines + filler + filler;
        dir.write("Files.Bbs", list);
        FilesBbsReader reader(dir.root().c_str(), 64, 256, ' ', 31, BBS_NO_COLUMNS);
        // The text differs from every seam's description, so a write after a failed search is
        // noticed.
        char description[64] = "untouched";
        ASSERT_EQ(reader.find("Target99.Zip", description), seam.result)
            << seam.label << ", start " << start << ", CR " << (lineEnd[0] == '\r');
        EXPECT_STREQ(description, seam.result == 0 ? seam.description : "untouched")
            << seam.label << ", start " << start << ", CR " << (lineEnd[0] == '\r');
      }
    }
  }
}

TEST(FilesBbsTest, SizeAndDateColumns) {
  const std::string line = "A.ZIP 12345 01-31-95 The text\n";
  const std::string dateFirst = "A.ZIP 01-31-95 12345 The text\n";
  // Columns are dropped only if a valid date is among them. Under order 1 the 31 of 01-31-95
  // stands where the month belongs, so the date fails and the size stays in the text with it. A
  // date alone is removed, but a number alone is kept. 02-29 passes for 96 and fails for 95, which
  // is no leap year.
  expectLookups({
      {"size then date", line, "a.zip", 0, "The text"},
      {"date then size", dateFirst, "a.zip", 0, "The text"},
      {"tabs between the columns", "A.ZIP\t12345\t01-31-95\tThe text\n", "a.zip", 0, "The text"},
      {"31 is no month under order 1", line, "a.zip", 0, "12345 01-31-95 The text", 256, ' ', 31,
       1},
      {"day-month-year under order 1", "A.ZIP 12345 31-01-95 The text\n", "a.zip", 0, "The text",
       256, ' ', 31, 1},
      {"year-month-day under order 2", "A.ZIP 12345 95/01/31 The text\n", "a.zip", 0, "The text",
       256, ' ', 31, 2},
      {"six digits under order 3", "A.ZIP 950131 12345 The text\n", "a.zip", 0, "The text", 256,
       ' ', 31, 3},
      {"eight characters are no date under order 3", line, "a.zip", 0, "12345 01-31-95 The text",
       256, ' ', 31, 3},
      {"only a date", "A.ZIP 01-31-95\n", "a.zip", 0, ""},
      {"only a number", "A.ZIP 12345\n", "a.zip", 0, "12345"},
      {"a size that is no number", "A.ZIP 12x45 01-31-95 The text\n", "a.zip", 0,
       "12x45 01-31-95 The text"},
      {"an invalid date", "A.ZIP 12345 02-29-95 The text\n", "a.zip", 0, "12345 02-29-95 The text"},
      {"a leap day", "A.ZIP 12345 02-29-96 The text\n", "a.zip", 0, "The text"},
      {"no columns with bit 15", line, "a.zip", 0, "12345 01-31-95 The text", 256, ' ', 31, 0x8000},
      {"the date order is bits 0-1 only", "A.ZIP 12345 31-01-95 The text\n", "a.zip", 0, "The text",
       256, ' ', 31, 0x4001},
  });
}

TEST(FilesBbsTest, OptionTokens) {
  // Tokens that begin with a slash are dropped as long as they come before the text. The first
  // other token ends this, so in "/x /y The /z text" the /z survives.
  expectLookups({
      {"option tokens are dropped", "A.ZIP 12345 01-31-95 /b /T The text\n", "a.zip", 0,
       "The text"},
      {"without columns", "A.ZIP /x /y The /z text\n", "a.zip", 0, "The /z text"},
      {"an over-long option token", "A.ZIP /abcdefghijklmnop The text\n", "a.zip", 0, "The text"},
      {"a slash after the text stays", "A.ZIP The text /b\n", "a.zip", 0, "The text /b"},
  });
}

TEST(FilesBbsTest, OptionFlagsSizeAndDateForACallerThatAsks) {
  ScratchDir dir;
  dir.write("Files.Bbs", "A.ZIP 12345 01-31-95 /bx /t text\nB.ZIP plain\nC.ZIP 01-31-95 5 /q x\n");
  FilesBbsReader reader(dir.root().c_str(), 1024, 256, ' ', 31, 0);
  char description[1024];
  // The three outputs start at 99, a value none of the searches should give, so one that is left
  // unset fails its check.
  uint32_t flags = 99;
  int64_t size = 99;
  time_t date = 99;
  ASSERT_EQ(reader.find("a.zip", description, &flags, &size, &date), 0);
  // The options come from two tokens, /bx and /t, and their bits are combined; the x adds nothing
  // to the expected value.
  EXPECT_EQ(flags, ENTRY_OPTION_BASE | ENTRY_OPTION_B | ENTRY_OPTION_T);
  EXPECT_EQ(size, 12345);
  EXPECT_EQ(date, isListDate("01-31-95", 0));
  // Without this the comparison above would also pass if both sides were 0, the value for no date.
  EXPECT_NE(date, 0);

  // Here the date stands before the size, and /q adds no bit to the base flag.
  ASSERT_EQ(reader.find("c.zip", description, &flags, &size, &date), 0);
  EXPECT_EQ(flags, ENTRY_OPTION_BASE);
  EXPECT_EQ(size, 5);

  // The outputs still hold the values for c.zip, so this also checks that an entry without columns
  // resets them.
  ASSERT_EQ(reader.find("b.zip", description, &flags, &size, &date), 0);
  EXPECT_EQ(flags, ENTRY_OPTION_BASE);
  EXPECT_EQ(size, 0) << "columns not recognised";
  EXPECT_EQ(date, 0);

  // A missing name gives size -1 and no base flag, which sets it apart from an entry without
  // columns, whose size is 0 and whose base flag is set.
  EXPECT_EQ(reader.find("missing", description, &flags, &size, &date), 1);
  EXPECT_EQ(flags, 0U);
  EXPECT_EQ(size, -1);
  EXPECT_EQ(date, 0);
}

TEST(FilesBbsTest, IndentedContinuationLines) {
  const std::string entry = "A.ZIP 12345 01-31-95 First line\n";
  // The first 31 columns are cut off and the rest is kept, so 35 blanks leave four. A line that is
  // empty or all blanks continues the entry however short it is, and adds a line feed even at the
  // very end. With column 0 a line such as "B.ZIP other" becomes description text.
  expectLookups({
      {"31 leading blanks", entry + blanks(31) + "second\n", "a.zip", 0, "First line\nsecond"},
      {"35 leading blanks keep four", entry + blanks(35) + "second\n", "a.zip", 0,
       "First line\n    second"},
      {"tabs count as one column each", entry + std::string(31, '\t') + "second\n", "a.zip", 0,
       "First line\nsecond"},
      {"10 leading blanks end the entry", entry + blanks(10) + "second\n", "a.zip", 0,
       "First line"},
      {"an empty line adds a line feed", entry + "\n" + blanks(31) + "third\n", "a.zip", 0,
       "First line\n\nthird"},
      {"a line of blanks adds a line feed", entry + blanks(5) + "\n", "a.zip", 0, "First line\n"},
      {"the next entry ends it", entry + "B.ZIP other\n" + blanks(31) + "more\n", "a.zip", 0,
       "First line"},
      {"an empty entry text starts with the continuation", "A.ZIP\n" + blanks(31) + "second\n",
       "a.zip", 0, "second"},
      {"continuations of another entry are passed over",
       "B.ZIP other\n" + blanks(31) + "more\nA.ZIP text\n", "a.zip", 0, "text"},
      {"column 0: every later line continues", "A.ZIP text\nB.ZIP other\n  indented\n", "a.zip", 0,
       "text\nB.ZIP other\n  indented", 256, ' ', 0},
      {"column -1: no continuation lines", entry + blanks(31) + "second\n\n", "a.zip", 0,
       "First line", 256, ' ', -1},
      {"column -1: the next line is examined as an entry", "A.ZIP one\nA.ZIP two\n", "a.zip", 0,
       "two", 256, ' ', -1},
  });
}

TEST(FilesBbsTest, MarkedContinuationLines) {
  const std::string entry = "A.ZIP First line\n";
  // The marker may follow fewer blanks than the column states: with 31, two blanks or one tab are
  // enough, and only a marker in the very first column is refused. Column 0 accepts that one too.
  // Unlike in the indented layout, an empty line ends the entry.
  expectLookups({
      {"marker after blanks", entry + blanks(31) + "| second\n", "a.zip", 0, "First line\nsecond",
       256, '|', 31},
      {"marker after one tab", entry + "\t|second\n", "a.zip", 0, "First line\nsecond", 256, '|',
       31},
      {"bit 14 keeps the blank", entry + "  | second\n", "a.zip", 0, "First line\n second", 256,
       '|', 31, 0x4000},
      {"only one blank is skipped", entry + "  |  second\n", "a.zip", 0, "First line\n second", 256,
       '|', 31},
      {"a tab after the marker stays", entry + "  |\tsecond\n", "a.zip", 0, "First line\n\tsecond",
       256, '|', 31},
      {"an empty marker line adds a line feed", entry + "  |\n  | third\n", "a.zip", 0,
       "First line\n\nthird", 256, '|', 31},
      {"a marker in the first column does not count", entry + "| second\n", "a.zip", 0,
       "First line", 256, '|', 31},
      {"but does with column 0", entry + "| second\n", "a.zip", 0, "First line\nsecond", 256, '|',
       0},
      {"a line without the marker ends the entry", entry + "   second\n  | third\n", "a.zip", 0,
       "First line", 256, '|', 31},
      {"an empty line ends the entry", entry + "\n  | third\n", "a.zip", 0, "First line", 256, '|',
       31},
      {"column -1: no continuation lines", entry + "  | second\n", "a.zip", 0, "First line", 256,
       '|', -1},
      {"a first-column marker line is examined as an entry", "B.ZIP other\n|X.ZIP marked\n",
       "|x.zip", 0, "marked", 256, '|', 0},
  });
}

// The description with its NUL always fits: the text stops once fewer than 3 bytes remain,
// and a piece that does not fit whole is cut to the room left.
TEST(FilesBbsTest, DescriptionsAreCutToTheBuffer) {
  // In 1024 bytes this text leaves four: the line feed, "ab" and the NUL fill them, and the next
  // continuation finds no room. With 1022 characters two bytes remain, so not even the line feed
  // is added.
  const std::string text1020(1020, 't');
  // Line lengths of 2048 and 4096 keep the line limit from cutting the text before the buffer
  // does. The row with a buffer of 2 expects an empty text where the sentinel held one U, so the
  // NUL must have been written.
  expectLookups({
      {"one long line into 1024 bytes", "A.ZIP " + std::string(1500, 'x') + "\n", "a.zip", 0,
       std::string(1023, 'x'), 2048},
      {"a continuation cut to the room left",
       "A.ZIP " + text1020 + "\n" + blanks(31) + "abcdef\n" + blanks(31) + "more\n", "a.zip", 0,
       text1020 + "\nab", 2048},
      {"no piece once fewer than 3 bytes remain",
       "A.ZIP " + std::string(1022, 't') + "\n" + blanks(31) + "abcdef\n", "a.zip", 0,
       std::string(1022, 't'), 2048},
      {"the long description holds 2047", "A.ZIP " + std::string(3000, 'x') + "\n", "a.zip", 0,
       std::string(2047, 'x'), 4096, ' ', 31, 0, 2048},
      {"a buffer of 3 takes two characters", "A.ZIP abcdef\n", "a.zip", 0, "ab", 256, ' ', 31, 0,
       3},
      {"a buffer of 2 takes none", "A.ZIP abcdef\n", "a.zip", 0, "", 256, ' ', 31, 0, 2},
      {"a buffer of 1 takes none", "A.ZIP abcdef\n", "a.zip", 0, "", 256, ' ', 31, 0, 1},
  });
}

TEST(FilesBbsTest, LinesAreSeenUpToTheLineLength) {
  // A line length of 20 shows 19 characters: "A.ZIP " takes 6 and 13 of the text remain. In the
  // second row the lost tail has 37 blanks before its x and would pass for a continuation if it
  // were read as a line. Length 4 shows just "A.Z".
  expectLookups({
      {"the tail of a long line is lost", "A.ZIP 0123456789abcdefghij\n", "a.zip", 0,
       "0123456789abc", 20},
      {"and is no line of its own", "A.ZIP 0123456789" + blanks(40) + "x\n", "a.zip", 0,
       "0123456789   ", 20},
      {"a name beyond the line length is not seen", "A.ZIP text\n", "a.zip", 1, "", 4},
  });
}

// Settings outside the described layouts: the reader stays within its buffers, and reads
// a line length below 2 as 2, a column below -1 as -1, a NUL marker as one that never
// matches, and a description size below 1 as a buffer it never writes.
TEST(FilesBbsTest, SettingsOutsideTheLayouts) {
  // Lengths 1, 0 and -100 each show one character per line, enough for a one-letter name but not
  // for its text. With the huge column, the empty line still adds its line feed while 40 blanks
  // are too few to continue. A description size of 0 or less still returns 0 for a found entry.
  expectLookups({
      {"line length 1", "A text\nB\n", "a", 0, "", 1},
      {"line length 0", "A text\nB\n", "b", 0, "", 0},
      {"negative line length", "A text\n", "a", 0, "", -100},
      {"column below -1", "A.ZIP text\n" + blanks(40) + "more\n", "a.zip", 0, "text", 256, ' ', -7},
      {"huge column", "A.ZIP text\n\n" + blanks(40) + "more\n", "a.zip", 0, "text\n", 256, ' ',
       0x7FFFFFFF},
      {"NUL marker", "A.ZIP text\n   \n\nB.ZIP x\n", "a.zip", 0, "text", 256, '\0', 0},
      {"NUL marker, column -1", "A.ZIP text\n   \n", "a.zip", 0, "text", 256, '\0', -1},
      {"tab as marker", "A.ZIP text\n\tmore\n", "a.zip", 0, "text", 256, '\t', 0},
      {"description size 0", "A.ZIP text\n", "a.zip", 0, UNTOUCHED, 256, ' ', 31, 0, 0},
      {"negative description size", "A.ZIP text\n", "a.zip", 0, UNTOUCHED, 256, ' ', 31, 0, -5},
  });
}

// ---- Where the list is, and what happens when it cannot be read --------------------------

char descriptionBuffer[64];

// The buffer is refilled before each search and a new reader is built, so a later check sees the
// effect of the latest call alone.
int32_t findIn(const std::string& path, const char* name) {
  std::strcpy(descriptionBuffer, UNTOUCHED.c_str());
  FilesBbsReader reader(path.c_str(), sizeof descriptionBuffer, 256, ' ', 31, 0);
  return reader.find(name, descriptionBuffer);
}

TEST(FilesBbsListTest, DirectoryWithoutAListIsMinusTwoAtOnce) {
  ScratchDir dir;
  SleepCounter sleeps;
  EXPECT_EQ(findIn(dir.root(), "a.zip"), -2);
  EXPECT_EQ(findIn(dir.path("missing/"), "a.zip"), -2);
  // This covers the second search only, because findIn resets the buffer each time.
  EXPECT_STREQ(descriptionBuffer, UNTOUCHED.c_str());
  EXPECT_EQ(sleeps.count(), 0);
}

TEST(FilesBbsListTest, ListNameInAnyLetterCase) {
  struct Case {
    // Each list describes A.ZIP by the list's own file name, so the description tells which file
    // was read.
    std::vector<std::string> names;  // lists in the directory, each describing itself
    const char* found;
  };
  // "Files.Bbs" wins even though "FILES.BBS" sorts before it; byte order decides only when that
  // exact spelling is absent. The rows with several spellings need a file system that tells letter
  // case apart.
  const Case cases[] = {
      {{"Files.Bbs"}, "Files.Bbs"},
      {{"FILES.BBS"}, "FILES.BBS"},
      {{"files.bbs"}, "files.bbs"},
      {{"FILES.BBS", "Files.Bbs", "files.bbs"}, "Files.Bbs"},
      {{"files.bbs", "FILES.BBS"}, "FILES.BBS"},  // the first in byte order
  };
  for (const Case& c : cases) {
    // A new directory for each case keeps the lists of the previous one from being found.
    ScratchDir dir;
    for (const std::string& name : c.names) {
      dir.write(name, "A.ZIP " + name + "\n");
    }
    EXPECT_EQ(findIn(dir.root(), "a.zip"), 0);
    EXPECT_STREQ(descriptionBuffer, c.found);
  }
  ScratchDir dir;
  dir.write("FILES.BBSX", "A.ZIP wrong\n");
  // A directory spelled differently from "Files.Bbs" is passed over in the letter-case search, so
  // the result is -2 as if there were no list.
  dir.makeDirectory("files.bbs");
  EXPECT_EQ(findIn(dir.root(), "a.zip"), -2) << "only a file of exactly that name counts";
}

TEST(FilesBbsListTest, AListNamedDirectlyIsUsedAsItIs) {
  ScratchDir dir;
  dir.write("Files.Bbs", "A.ZIP from the default list\n");
  const std::string own = dir.write("area.lst", "A.ZIP from the named list\n");
  EXPECT_EQ(findIn(own, "a.zip"), 0);
  EXPECT_STREQ(descriptionBuffer, "from the named list");
  EXPECT_EQ(findIn(dir.path("AREA.LST"), "a.zip"), -2) << "no letter-case search for it";
  // The default list in the same directory does contain A.ZIP, so -2 also shows that a missing
  // named list doesn't fall back to it.
  EXPECT_EQ(findIn(dir.path("other.lst"), "a.zip"), -2);
}

TEST(FilesBbsListTest, ResultsOtherThanZeroLeaveTheBuffer) {
  ScratchDir dir;
  // With the exact spelling the directory is taken as the list and then fails to open, which gives
  // -1 instead of -2.
  dir.makeDirectory("Files.Bbs");
  SleepCounter sleeps;
  EXPECT_EQ(findIn(dir.root(), "a.zip"), -1) << "a list that is no file does not open";
  EXPECT_STREQ(descriptionBuffer, UNTOUCHED.c_str());
  EXPECT_EQ(sleeps.count(), 0) << "no refusal, no waiting";
}

// A list that refuses readers: 21 attempts, one second apart, then -1. Checked without
// root's privileges, which would bypass the permission bits.
TEST(FilesBbsListTest, RefusedListIsTriedTwentyOneTimes) {
  ScratchDir dir;
  dir.write("Files.Bbs", "A.ZIP text\n", 0000);
  const std::string root = dir.root();
  // The check reports through its return value: 1 for a wrong result, 2 for a changed buffer, 3
  // for wrong pauses and 0 for success.
  const int result = runUnprivileged([&root]() {
    SleepCounter sleeps;
    char description[16] = "UNTOUCHED";
    FilesBbsReader reader(root.c_str(), sizeof description, 256, ' ', 31, 0);
    if (reader.find("a.zip", description) != -1) {
      return 1;
    }
    if (std::strcmp(description, "UNTOUCHED") != 0) {
      return 2;
    }
    // Pauses lie between attempts, so 21 attempts make 20 of them and none follows the last.
    return sleeps.count() == 20 && sleeps.allPausesWere(1000) ? 0 : 3;
  });
  // The value -1 is kept apart from the codes 0 to 3 of the check itself, so a machine that can't
  // drop privileges skips the test instead of failing it.
  if (result == -1) {
    GTEST_SKIP() << "cannot run a check without privileges here";
  }
  EXPECT_EQ(result, 0);
}

// A reader keeps its list open and starts from its beginning on every find.
TEST(FilesBbsListTest, EveryFindReadsTheWholeListAgain) {
  ScratchDir dir;
  // A.ZIP stands both before and after B.ZIP, so finding its last entry means reading past B.ZIP,
  // and the next search must go back to reach it.
  dir.write("Files.Bbs", "A.ZIP first\n" + blanks(31) + "more\nB.ZIP second\nA.ZIP last\n");
  FilesBbsReader reader(dir.root().c_str(), 64, 256, ' ', 31, 0);
  char description[64];
  ASSERT_EQ(reader.find("a.zip", description), 0);
  EXPECT_STREQ(description, "last");
  ASSERT_EQ(reader.find("b.zip", description), 0);
  EXPECT_STREQ(description, "second");
  EXPECT_EQ(reader.find("c.zip", description), 1);
  // The failed search leaves the text of the previous successful one in place.
  EXPECT_STREQ(description, "second");
  // A search that ran to the end without a match must not keep the next one from starting over.
  ASSERT_EQ(reader.find("a.zip", description), 0);
  EXPECT_STREQ(description, "last");
}

}  // namespace
