// The FILES.BBS line scan in each of its block widths: on lines that are the word, near misses
// and anything, with carriage returns and Ctrl-Zs among them, it passes over only lines that
// surely lack the word and stops only where one may begin, in bytes and in a list stream.
#include "support/files_bbs_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/common/file_fixture.h"

namespace {

using support_test::ScratchDir;

// Whether the line at data[at] surely lacks the word as text mode delivers it (carriage
// returns dropped, the data ended by a Ctrl-Z): false while the bytes run out undecided.
bool surelyLacks(const std::string& data, ULONG at, const LineWordSearch& search) {
  std::string line;
  for (ULONG p = at; p < data.size() && line.size() <= search.length; ++p) {
    const char b = data[p];
    if (b == '\r') {
      continue;
    }
    if (b == '\n' || b == '\x1A') {
      line += '\n';  // the line's end
      break;
    }
    line += b;
  }
  const auto fold = [&](char c) {
    return search.anyLetterCase && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
               ? static_cast<char>(c | 0x20)
               : c;
  };
  for (ULONG j = 0; j < search.length; ++j) {
    if (j >= line.size()) {
      return false;
    }
    if (line[j] == '\n' || fold(line[j]) != fold(search.word[j])) {
      return true;
    }
  }
  if (!search.wholeWord) {
    return false;
  }
  if (search.length >= line.size()) {
    return false;
  }
  const char after = line[search.length];
  return !(after == ' ' || after == '\t' || after == '\n' || after == '\0');
}

// The word scan in each of its block widths (those the processor lacks are skipped).
class WordScanTest : public ::testing::TestWithParam<ULONG> {
 protected:
  void SetUp() override {
    if (wordScanWidth(GetParam()) != GetParam()) {
      GTEST_SKIP() << "no " << GetParam() << "-bit vectors on this processor";
    }
  }
  void TearDown() override { wordScanWidth(512); }
};

TEST_P(WordScanTest, PassesOverOnlyLinesThatLackTheWord) {
  const std::string words[] = {"t", "ta", "tAr.z", "TAR.ZIP", "tar.zip.longer.than.sixteen"};
  uint32_t seed = 7;
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1664525U + 1013904223U;
    return (seed >> 8) % n;
  };
  for (const std::string& word : words) {
    for (const bool wholeWord : {true, false}) {
      const LineWordSearch search{word.data(), static_cast<ULONG>(word.size()), true, wholeWord,
                                  true};
      for (int round = 0; round < 1500; ++round) {
        // Lines that are the word, a near miss or anything, with carriage returns, Ctrl-Zs,
        // tabs and NULs sprinkled in now and then.
        std::string data;
        const uint32_t lines = 1 + next(12);
        for (uint32_t l = 0; l < lines; ++l) {
          std::string line = next(3) == 0 ? "x.zip" : word;
          if (next(3) == 0 && !line.empty()) {
            line[next(static_cast<uint32_t>(line.size()))] = "tTaArRzZ.x"[next(10)];
          }
          line += " \t\0x\r"[next(5)];
          line += "some text";
          if (next(20) == 0) {
            line.insert(next(static_cast<uint32_t>(line.size())), 1, next(2) == 0 ? '\r' : '\x1A');
          }
          data += line + (next(2) == 0 ? "\r\n" : "\n");
          if (next(4) == 0) {
            data += std::string(next(70), ' ') + "continued\r\n";
          }
        }
        const auto filled = static_cast<ULONG>(data.size() - next(4));
        const auto from = static_cast<ULONG>(next(static_cast<uint32_t>(filled)));
        // The probes as a list's own first bytes order them, or in their first order.
        const LineWordProbes probes =
            next(2) == 0 ? lineWordProbes(search, data.data(), filled) : lineWordProbes(search);
        const LineScanStop stop = findLineMayBeginWith(data.data(), from, filled, search, probes);
        ASSERT_LE(stop.next, filled);
        const std::string seen = data.substr(0, filled);
        for (ULONG q = from; q < stop.next; ++q) {
          ASSERT_NE(seen[q], '\x1A') << "passed a Ctrl-Z at " << q << ", round " << round;
          if (seen[q] == '\n' && q + 1 < stop.next) {
            ASSERT_TRUE(surelyLacks(seen, q + 1, search))
                << word << ": passed over the line at " << q + 1 << ", round " << round;
          }
        }
        if (stop.ctrlZ) {
          EXPECT_EQ(seen[stop.next], '\x1A');
        } else if (stop.next < filled) {
          ASSERT_GT(stop.next, from);
          EXPECT_EQ(seen[stop.next - 1], '\n');
          EXPECT_TRUE(lineMayBeginWith(seen.data(), stop.next, filled, search));
        } else {
          EXPECT_EQ(stop.endsAtLineFeed, filled > from && seen[filled - 1] == '\n');
        }
      }
    }
  }
}

// The seams of the block scan, one decisive line at every offset against the blocks and
// the buffer's end: a line that passed is never passed over, a near miss (a byte above 0x7F
// beside a letter, a non-letter that differs in the letter-case bit, a line cut short by its
// CR LF or a Ctrl-Z) is, and a carriage return with no line feed after it, which moves the
// bytes under the probes, never hides a line that may begin with the word.
TEST_P(WordScanTest, DecisiveLineAtEveryOffset) {
  struct Case {
    const char* word;
    std::string line;  // without its line end
    bool stopsHere;    // the scan must stop at the line (else pass over it)
  };
  const Case cases[] = {
      {"TARGET99.ZIP", "target99.zip x", true},
      {"TARGET99.ZIP", "TARGET99.ZIP\tx", true},
      {"TARGET99.ZIP", "TARGET99.ZIP", true},
      {"TARGET99.ZIP", "TARGET99.ZIQ x", false},
      {"TARGET99.ZIP", "TARGET99.ZIPS x", false},
      {"TARGET99.ZIP", "TARGET99\xAEZIP x", false},
      {"TARGET99.ZIP", "TARGET99.Z\xC9P x", false},
      {"TARGET99.ZIP",
       "\xD4"
       "ARGET99.ZIP x",
       false},
      {"TARGET99.ZIP", "TARGET99.ZIP\xA0x", false},
      {"TARGET99.ZIP", "TARGET9", false},
      {"TARGET99.ZIP", "TARGET99.ZI\x1AP x", false},
      {"TARGET99.ZIP", "TARGET99.ZIP\x1A x", true},
      {"TARGET99.ZIP", "TARGET99.\rZIP x", true},
      {"TARGET99.ZIP", "\rTARGET99.ZIP x", true},
      {"TARGET99.ZIP", "TARGET99.ZI\rP x", true},
      {"TARGET99.ZIP", "TARGET9\r9.ZIP x", true},
      {"NODE@[1]", "node@[1] x", true},
      {"NODE@[1]", "node`[1] x", false},
      {"NODE@[1]", "NODE@{1] x", false},
      // Names of one kind, which differ only in the last byte or only before the '.'.
      {"NODEDIFF.001", "nodediff.001 x", true},
      {"NODEDIFF.001", "NODEDIFF.002 x", false},
      {"NODEDIFF.001", "NODEDIFG.001 x", false},
      {"NODEDIFF.001", "NODEDIFF.011 x", false},
      {"NODEDIFF.001", "NODEDIFF.101 x", false},
      {"NODE0101.ZIP", "NODE0111.ZIP x", false},
      {"NODE0101.ZIP", "NODE0001.ZIP x", false},
      {"NODE0101.ZIP", "node0101.zip x", true},
      {"NODEDIFF.001",
       "NODEDIF\x1A"
       "F.001 x",
       false},
      {"NODEDIFF.001", "NODEDIFF\r.001 x", true},
      // No '.', one at the start, one second, one at the end.
      {"NODELIST", "NodeList\tx", true},
      {"NODELIST", "NODELISU x", false},
      {"NODELIST", "NODELIS\x1AT x", false},
      {"NODELIST", "NODELIST\x1A", true},
      {".PROFILE", ".profile x", true},
      {".PROFILE", ",PROFILE x", false},
      {".PROFILE", "\r.PROFILE x", true},
      {"A.B", "a.b x", true},
      {"A.B", "a,b x", false},
      {"README.", "readme. x", true},
      {"README.", "README\x0E x", false},
      {"README.", "READMF. x", false},
      // Shorter than three bytes.
      {"AB", "ab x", true},
      {"AB", "aB", true},
      {"AB", "AC x", false},
      {"AB", "A\rB x", true},
      {"AB", "A x", false},
      // Longer than the probes reach: a difference past it is only found by the whole
      // comparison, one at its end by the last probe.
      {"NODEDIFF.A01.LONGNAME", "nodediff.a01.longname x", true},
      {"NODEDIFF.A01.LONGNAME", "NODEDIFF.A01.LONGNAMF x", false},
      {"NODEDIFF.A01.LONGNAME", "NODEDIFF.A01.LOXGNAME x", false},
      {"NODEDIFF.A01.LONGNAME", "NODEDIFF.A01.LONGNAME.X x", false},
      {"NODEDIFF.A01.LONGNAME", "NODEDIFF.A01.LONG\rNAME x", true},
  };
  for (const Case& c : cases) {
    const LineWordSearch search{c.word, static_cast<ULONG>(std::strlen(c.word)), true, true, true};
    for (const char* lineEnd : {"\n", "\r\n"}) {
      for (ULONG start = 1; start < 150; ++start) {
        // A line of x that puts the decisive line at `start`, then filler lines that lack
        // the word, so that the blocks reach well past it.
        std::string data(start - 1, 'x');
        data += '\n';
        data += c.line + lineEnd;
        // The buffer may also end right after the first filler line, which puts the
        // decisive line among the last bytes of the blocks.
        ULONG afterFirstFiller = 0;
        for (int k = 0; k < 4; ++k) {
          data += std::string("TIGER.ZIP 10 01-01-20 a filler line") + lineEnd;
          afterFirstFiller =
              afterFirstFiller == 0 ? static_cast<ULONG>(data.size()) : afterFirstFiller;
        }
        const ULONG cuts[] = {static_cast<ULONG>(data.size()), afterFirstFiller, start + 5,
                              start + 13};
        for (const ULONG filled : cuts) {
          const LineScanStop stop = findLineMayBeginWith(data.data(), 0, filled, search);
          const std::string where = std::string(c.word) + " / " + c.line + ", start " +
                                    std::to_string(start) + ", filled " + std::to_string(filled) +
                                    ", CR " + std::to_string(lineEnd[0] == '\r');
          const bool z = c.line.find('\x1A') != std::string::npos;
          const ULONG zAt = start + static_cast<ULONG>(c.line.find('\x1A'));
          const bool whole = filled == data.size() || filled == afterFirstFiller;
          if (!whole && !(c.stopsHere && z && zAt < filled)) {
            // The buffer ends inside the line or right after a few bytes of it: a line that
            // passed as far as its bytes go is undecided, and the scan stops there.
            ASSERT_LE(stop.next, filled) << where;
            if (stop.next < filled && !stop.ctrlZ) {
              EXPECT_EQ(stop.next, start) << where;
            }
            continue;
          }
          if (c.stopsHere) {
            EXPECT_EQ(stop.next, start) << where;
            EXPECT_FALSE(stop.ctrlZ) << where;
          } else if (z) {
            EXPECT_TRUE(stop.ctrlZ) << where;
            EXPECT_EQ(stop.next, zAt) << where;
          } else {
            EXPECT_EQ(stop.next, filled) << where;
          }
        }
      }
    }
  }
}

// Passing over lines that cannot begin with a word: whatever the buffer size and mode, every
// line that begins with the word (as the mode delivers it: in text mode carriage returns are
// no characters and a Ctrl-Z ends the data) is stopped at and read whole, the lines read are
// lines of the data in their order, and the search never reads past a Ctrl-Z in text mode.
TEST(ListStreamScanTest, PassingOverLinesStopsAtEveryLineThatBeginsWithTheName) {
  std::string text;
  uint32_t seed = 777;
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245U + 12345U;
    return (seed >> 16) % n;
  };
  const char* const heads[] = {"tar.zip",   "TAR.ZIP", "Tar.Zi",    "tar.zipx", "T\rAR.ZIP",
                               "tar.z\rip", "xar.zip", "  tar.zip", ""};
  const char* const afters[] = {" text", "\ttext", "", "\r", "x", "\r\r"};
  for (int line = 0; line < 700; ++line) {
    // Ctrl-Zs, late, in a line that may begin with the word and in one that cannot: text
    // mode ends at the first, binary mode reads on.
    text += line == 600   ? "tar.zi\x1Ap"
            : line == 610 ? "xx\x1Axx"
                          : heads[next(sizeof heads / sizeof heads[0])];
    text += afters[next(sizeof afters / sizeof afters[0])];
    text += std::string(next(90), 'a');
    text += next(2) == 0 ? "\r\n" : "\n";
  }
  text += "tar.zip tail without line feed";

  // The lines as the mode delivers them, and whether each begins with the word.
  const auto linesOf = [](std::string data, bool textMode) {
    std::vector<std::pair<std::string, bool>> lines;
    if (textMode) {
      data = data.substr(0, data.find('\x1A'));
    }
    for (size_t start = 0; start < data.size();) {
      const size_t lf = data.find('\n', start);
      const size_t end = lf == std::string::npos ? data.size() : lf + 1;
      std::string line = data.substr(start, end - start);
      start = end;
      if (textMode) {
        std::erase(line, '\r');
      }
      if (line.empty()) {
        continue;
      }
      std::string folded = line.substr(0, 8);
      for (char& c : folded) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      const bool begins = folded.rfind("tar.zip", 0) == 0 &&
                          (line.size() == 7 || line[7] == ' ' || line[7] == '\t' ||
                           line[7] == '\n' || line[7] == '\0');
      lines.emplace_back(line, begins);
    }
    return lines;
  };
  ScratchDir dir;
  const std::string name = dir.write("data", text);
  const LineWordSearch search{"TAR.ZIP", 7, true, true, true};
  const LineWordProbes probes = lineWordProbes(search);
  for (const char* mode : {"rt", "rb"}) {
    const auto lines = linesOf(text, mode[1] == 't');
    for (const ULONG size : {1U, 2U, 7U, 33U, 64U, 65U, 100U, 129U, 8192U}) {
      SCOPED_TRACE(std::string(mode) + ", buffer " + std::to_string(size));
      DosStream* stream = dosOpenStream(name.c_str(), mode, OPEN_SHARE_DENYNONE);
      ASSERT_NE(stream, nullptr);
      ASSERT_TRUE(dosSetStreamBuffer(stream, size));
      std::size_t at = 0;  // the next line of `lines` that may be read
      char line[256];
      for (;;) {
        passLinesNotBeginningWith(stream, search, probes);
        const ULONG got = dosReadStreamLine(stream, line, sizeof line);
        if (got == 0) {
          break;
        }
        const std::string read(line, got);
        // Lines passed over must not begin with the word; the one read comes next.
        while (at < lines.size() && lines[at].first != read) {
          ASSERT_FALSE(lines[at].second) << "passed over " << lines[at].first;
          ++at;
        }
        ASSERT_LT(at, lines.size()) << "read a line the data does not hold: " << read;
        ++at;
      }
      for (; at < lines.size(); ++at) {
        ASSERT_FALSE(lines[at].second) << "passed over " << lines[at].first;
      }
      EXPECT_TRUE(dosStreamAtEnd(stream));
      EXPECT_FALSE(dosStreamError(stream));
      dosCloseStream(stream);
    }
  }
}

// The first two probes, tested at every line feed, are those that let the fewest of the list's
// first lines by: in an area of one kind the bytes in which its names differ; without a
// sample, the first byte and the last.
TEST(LineWordProbesTest, TheFirstTwoAreTheBytesTheListsNamesDifferIn) {
  const auto firstTwo = [](const char* word, const std::string& sample) {
    const LineWordSearch search{word, static_cast<ULONG>(std::strlen(word)), true, true, true};
    const LineWordProbes probes =
        sample.empty() ? lineWordProbes(search)
                       : lineWordProbes(search, sample.data(), static_cast<ULONG>(sample.size()));
    EXPECT_GE(probes.count, 2);
    return std::to_string(probes.offset[0]) + "," + std::to_string(probes.offset[1]);
  };
  std::string nodeDiff;
  std::string daily;
  for (int i = 0; i < 300; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "NODEDIFF.%03d 1234 01-02-03 text\r\n%31sand more\r\n",
                  i * 7 % 1000, "");
    nodeDiff += line;
    std::snprintf(line, sizeof line, "NODE%04d.ZIP 1234 01-02-03 text\r\n", i * 13 % 10000);
    daily += line;
  }
  EXPECT_EQ(firstTwo("NODEDIFF.123", ""), "0,11");
  const std::string diffProbes = firstTwo("NODEDIFF.123", nodeDiff);
  EXPECT_TRUE(diffProbes == "11,10" || diffProbes == "10,11") << diffProbes;
  const std::string dailyProbes = firstTwo("NODE0123.ZIP", daily);
  EXPECT_TRUE(dailyProbes == "7,6" || dailyProbes == "6,7") << dailyProbes;
}

INSTANTIATE_TEST_SUITE_P(Widths, WordScanTest, ::testing::Values(128U, 256U, 512U),
                         [](const ::testing::TestParamInfo<ULONG>& param) {
                           return "Bits" + std::to_string(param.param);
                         });

}  // namespace
