// The test-side TIC reader holds files to FTS-5006: a well-formed TIC is read field by field,
// each broken rule is named with its line, and the CRC-32 is the standard's.
#include <gtest/gtest.h>

#include "tests/common/tic_reader_fixture.h"

namespace velmo_test {
namespace {

std::string crlf(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (auto line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

// A TIC as a hatching node writes it, the standard's own examples for its lines.
const std::string GOOD = crlf({
    "Area REGION28",
    "Areadesc Region28 nodelist segment.",
    "Origin 2:28/0",
    "From 2:280/5555",
    "To 292/854",
    "File REGION28.208",
    "Lfile Region28-Segment.208",
    "Size 5000",
    "Date 1415567298",
    "Desc Region 28 nodelist segment for day 208",
    "Ldesc This is a utility that everyone must have.",
    "Ldesc It beats all and everything you ever had.",
    "Replaces REGION28.???",
    "Created by hatcher 1.0",
    "Crc B0A29EE6",
    "Path 2:2/20 1415567298 Sun Nov 9 21:08:18 2014 UTC",
    "Seenby 2:2/20",
    "Seenby 2:280/5555.1@fidonet",
    "Pw PASSWORD",
    "Xfer some other keyword",
});

TEST(TicReader, ReadsEveryKeywordOfAWellFormedFile) {
  Tic tic;
  ASSERT_EQ(readTic(GOOD, tic), "");
  EXPECT_EQ(tic.area, "REGION28");
  EXPECT_EQ(tic.areaDesc, "Region28 nodelist segment.");
  EXPECT_EQ(toString(tic.origin), "2:28/0");
  EXPECT_EQ(toString(tic.from), "2:280/5555");
  EXPECT_TRUE(tic.hasTo);
  EXPECT_EQ(toString(tic.to), "0:292/854");
  EXPECT_EQ(tic.file, "REGION28.208");
  EXPECT_EQ(tic.longFile, "Region28-Segment.208");
  EXPECT_EQ(tic.size, 5000u);
  EXPECT_EQ(tic.date, 1415567298);
  EXPECT_EQ(tic.desc, std::vector<std::string>{"Region 28 nodelist segment for day 208"});
  EXPECT_EQ(tic.ldesc, (std::vector<std::string>{"This is a utility that everyone must have.",
                                                 "It beats all and everything you ever had."}));
  EXPECT_EQ(tic.replaces, std::vector<std::string>{"REGION28.???"});
  EXPECT_EQ(tic.created, "by hatcher 1.0");
  EXPECT_EQ(tic.crc, 0xB0A29EE6u);
  ASSERT_EQ(tic.path.size(), 1u);
  EXPECT_EQ(toString(tic.path[0].address), "2:2/20");
  EXPECT_EQ(tic.path[0].unixTime, 1415567298);
  EXPECT_EQ(tic.path[0].rest, "Sun Nov 9 21:08:18 2014 UTC");
  ASSERT_EQ(tic.seenby.size(), 2u);
  EXPECT_EQ(tic.seenby[1], (FtnAddress{2, 280, 5555, 1, "fidonet"}));
  EXPECT_TRUE(tic.hasPw);
  EXPECT_EQ(tic.pw, "PASSWORD");
  EXPECT_EQ(tic.unknown, std::vector<std::string>{"Xfer some other keyword"});
  EXPECT_EQ(tic.lines.size(), 20u);
}

TEST(TicReader, TakesKeywordsInAnyCaseAndLowerCaseCrc) {
  Tic tic;
  ASSERT_EQ(readTic(crlf({"AREA X", "origin 1:2/3", "FROM 1:2/3", "file A.ZIP", "CRC b0a29ee6",
                          "PATH 1:2/3 0", "SEENBY 1:2/3", "fullname a long name.zip"}),
                    tic),
            "");
  EXPECT_EQ(tic.crc, 0xB0A29EE6u);
  EXPECT_EQ(tic.longFile, "a long name.zip");
  EXPECT_FALSE(tic.hasSize);
  EXPECT_FALSE(tic.hasPw);
}

struct Broken {
  std::string bytes;
  std::string error;
};

// The required lines, to which each case adds or changes one.
const char* const AREA = "Area X";
const char* const ORIGIN = "Origin 1:2/3";
const char* const FROM = "From 1:2/3";
const char* const FILE_ = "File A.ZIP";
const char* const CRC = "Crc 00000000";
const char* const PATH = "Path 1:2/3 1415567298";
const char* const SEENBY = "Seenby 1:2/3";

TEST(TicReader, NamesEveryBrokenRule) {
  const Broken cases[] = {
      {"", "the file is empty"},
      {"Area X\nOrigin 1:2/3\r\n", "line 1: ended by a lone LF, not CR LF"},
      {"Area X\rOrigin 1:2/3\r\n", "line 1: ended by a lone CR, not CR LF"},
      {crlf({AREA, ORIGIN}) + "From 1:2/3", "line 3: not ended by CR LF"},
      {crlf({AREA, "Origin"}), "line 2: \"origin\" without a parameter"},
      {crlf({AREA, "Desc "}), "line 2: \"desc\" without a parameter"},
      {crlf({AREA, ""}), "line 2: no keyword"},
      {crlf({AREA, "area Y"}), "line 2: a second \"area\" line"},
      {crlf({"Lfile a b", "Fullname c"}), "line 2: a second \"fullname\" line"},
      {crlf({"Area X Y"}), "line 1: an area tag with a blank"},
      {crlf({AREA, "Origin 2:5020"}), "line 2: \"2:5020\" is no FTN address"},
      {crlf({AREA, "Origin 5020/1"}), "line 2: \"5020/1\" is no FTN address"},
      {crlf({AREA, "From 2:5020/1.x"}), "line 2: \"2:5020/1.x\" is no FTN address"},
      {crlf({AREA, "Seenby 2:5020/1@"}), "line 2: \"2:5020/1@\" is no FTN address"},
      {crlf({AREA, "Size 12k"}), "line 2: size \"12k\" is no decimal number"},
      {crlf({AREA, "Size -1"}), "line 2: size \"-1\" is no decimal number"},
      {crlf({AREA, "Date yesterday"}), "line 2: date \"yesterday\" is no Unix time"},
      {crlf({AREA, "Crc B0A29EE"}), "line 2: crc \"B0A29EE\" is not eight hex digits"},
      {crlf({AREA, "Crc B0A29EEG"}), "line 2: crc \"B0A29EEG\" is not eight hex digits"},
      {crlf({AREA, "Path 1415567298"}),
       "line 2: path \"1415567298\" does not start with an FTN address"},
      {crlf({AREA, "Path 1:2/3"}), "line 2: path without its Unix time"},
      {crlf({AREA, "Path 1:2/3 Sun"}), "line 2: path time \"Sun\" is no Unix time"},
      {crlf({"Ldesc a", AREA, "Ldesc b"}), "line 3: \"ldesc\" lines not grouped together"},
      {crlf({PATH, AREA, PATH}), "line 3: \"path\" lines not grouped together"},
      {crlf({SEENBY, CRC, SEENBY}), "line 3: \"seenby\" lines not grouped together"},
      {crlf({"Desc a", "Ldesc b", "Desc c"}), "line 3: \"desc\" lines not grouped together"},
      {crlf({ORIGIN, FROM, FILE_, CRC, PATH, SEENBY}), "no \"area\" line"},
      {crlf({AREA, FROM, FILE_, CRC, PATH, SEENBY}), "no \"origin\" line"},
      {crlf({AREA, ORIGIN, FILE_, CRC, PATH, SEENBY}), "no \"from\" line"},
      {crlf({AREA, ORIGIN, FROM, CRC, PATH, SEENBY}), "no \"file\" line"},
      {crlf({AREA, ORIGIN, FROM, FILE_, PATH, SEENBY}), "no \"crc\" line"},
      {crlf({AREA, ORIGIN, FROM, FILE_, CRC, SEENBY}), "no \"path\" line"},
      {crlf({AREA, ORIGIN, FROM, FILE_, CRC, PATH}), "no \"seenby\" line"},
      {crlf({AREA, ORIGIN, FROM, "File LONGNAME1.ZIP", CRC, PATH, SEENBY}),
       "the file name \"LONGNAME1.ZIP\" is not 8.3 and no Lfile gives it"},
      {crlf({AREA, ORIGIN, FROM, "File A.ZIPX", CRC, PATH, SEENBY}),
       "the file name \"A.ZIPX\" is not 8.3 and no Lfile gives it"},
      {crlf({AREA, ORIGIN, FROM, "File my file.zip", CRC, PATH, SEENBY}),
       "the file name \"my file.zip\" is not 8.3 and no Lfile gives it"},
  };
  for (const auto& c : cases) {
    Tic tic;
    EXPECT_EQ(readTic(c.bytes, tic), c.error) << "for: " << c.bytes;
  }
}

TEST(TicReader, CrcIsTheStandardsCrc32) {
  const std::pair<std::string_view, std::uint32_t> cases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string_view("\0\0\0\0", 4), 0x2144DF1Cu},
  };
  for (const auto& [bytes, crc] : cases) {
    EXPECT_EQ(ftsCrc32(bytes), crc) << "for \"" << bytes << "\"";
  }
}

TEST(TicReader, MatchesAFileBySizeAndCrc) {
  Tic tic;
  ASSERT_EQ(readTic(crlf({AREA, ORIGIN, FROM, FILE_, "Size 9", "Crc CBF43926", PATH, SEENBY}), tic),
            "");
  EXPECT_EQ(ticMatchesFile(tic, "123456789"), "");
  EXPECT_EQ(ticMatchesFile(tic, "12345678"), "Size 9 but the file has 8 bytes");
  EXPECT_EQ(ticMatchesFile(tic, "123456780"), "Crc CBF43926 but the file's CRC-32 is B2288182");
}

}  // namespace
}  // namespace velmo_test
