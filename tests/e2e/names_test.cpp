// Names as the file system has them, on a real terminal: in a UTF-8 locale a name typed,
// pasted or picked in File and in Repl is held as its UTF-8 bytes, passes the checks at OK
// (the file is found, the replaced name is found in the area) and reaches velmo-host byte for
// byte, a byte outside UTF-8 included; in the C locale a picked name still does.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/e2e/velmo_run_fixture.h"

namespace e2e {
namespace {

struct NameCase {
  const char* what;
  std::string name;   // as it lies on disk
  bool typeable;      // holds only characters (a byte outside UTF-8 cannot be typed)
  std::string first;  // what the file lists jump to: the name's first character
};

const NameCase NAMES[] = {
    {"ascii", "plain.zip", true, "p"},
    {"latin", "caf\xC3\xA9.zip", true, "c"},
    {"cyrillic", "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.zip", true, "\xD1\x84"},
    {"wide", "\xE6\x96\x87\xE4\xBB\xB6.zip", true, "\xE6\x96\x87"},
    {"invalid",
     "b\xE9"
     "d.zip",
     false, "b"},
    {"blank", "two words.zip", true, "t"},
};

// The exact bytes of a name field of a JSON line (its hexadecimal field when there is one).
std::string nameBytes(const nlohmann::json& j, const std::string& field) {
  if (!j.contains(field + "Hex")) return j.at(field).get<std::string>();
  const std::string hex = j.at(field + "Hex").get<std::string>();
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// How Repl holds a name: a name with a blank in double quotes.
std::string replToken(const std::string& name) {
  return name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
}

enum class Way { Typed, Pasted, Picked };

struct NameRun : ::testing::Test {
  // Every name of the table lies in the area, so that a list jump has to find the right one.
  void start(std::vector<std::pair<std::string, std::string>> env = {}) {
    area = dir.mkdir("areas/files1");
    for (const NameCase& c : NAMES) writeFile(area + c.name, c.what);
    HostRunOptions options{{"--area", "FILES1=" + area}};
    options.env = std::move(env);
    std::string error;
    ASSERT_TRUE(run.start(options, error)) << error;
    ASSERT_TRUE(waitForDialog(run.pty())) << run.pty().screenText();
  }

  // Picks the name in the file dialog that Browse opens from the focused field: into the file
  // list, a jump to its first character, Space to mark it where several may be chosen, Enter.
  void pick(const NameCase& c, bool several) {
    PtySession& pty = run.pty();
    pty.send(key::alt('w'));
    ASSERT_TRUE(
        pty.waitForText(several ? "Choose one or more Files" : "Choose a File", SCREEN_WAIT))
        << pty.screenText();
    ASSERT_TRUE(pty.waitForText("plain.zip", SCREEN_WAIT)) << pty.screenText();
    std::string keys = std::string(key::TAB) + std::string(key::TAB) + c.first;
    if (several) keys += key::SPACE;
    pty.send(keys);
    pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
    pty.send(key::ENTER);
    ASSERT_TRUE(pty.waitUntil([&] { return pty.screenText().find("Choose") == std::string::npos; },
                              SCREEN_WAIT))
        << pty.screenText();
  }

  // Fills File and Repl with the name the given way, confirms, and returns the JSON line.
  void hatch(const NameCase& c, Way way, nlohmann::json& line) {
    PtySession& pty = run.pty();
    std::string keys = "FILES1";
    keys += key::TAB;
    keys += key::TAB;  // File
    if (way == Way::Picked) {
      pty.send(keys);
      pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
      ASSERT_NO_FATAL_FAILURE(pick(c, false));
      pty.send(key::TAB);  // Repl
      pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
      ASSERT_NO_FATAL_FAILURE(pick(c, true));
      keys = key::TAB;  // Desc
    } else {
      const std::string file = area + c.name;
      keys += way == Way::Pasted ? key::paste(file) : file;
      keys += key::TAB;  // Repl
      keys += way == Way::Pasted ? key::paste(replToken(c.name)) : replToken(c.name);
      keys += key::TAB;  // Desc
    }
    const std::string marker = std::string("#name ") + c.what;
    keys += marker;
    pty.send(keys);
    ASSERT_TRUE(pty.waitForText(marker, SCREEN_WAIT)) << pty.screenText();
    pty.send(key::alt('o'));
    const ExitStatus st = pty.waitExit(EXIT_WAIT);
    ASSERT_EQ(st.code, 0) << "the checks at OK did not pass\n" << pty.screenText();
    EXPECT_EQ(terminalGivenBackProblem(pty), "");
    const std::vector<std::string> lines = run.jsonLines();
    ASSERT_EQ(lines.size(), 1u) << run.transcript();
    line = nlohmann::json::parse(lines[0]);
  }

  ScratchDir dir;
  HostRun run{dir};
  std::string area;
};

struct WayCase {
  Way way;
  const NameCase* name;
};

std::string wayName(const ::testing::TestParamInfo<WayCase>& info) {
  const char* way = info.param.way == Way::Typed    ? "typed"
                    : info.param.way == Way::Pasted ? "pasted"
                                                    : "picked";
  return std::string(way) + "_" + info.param.name->what;
}

std::vector<WayCase> allWays() {
  std::vector<WayCase> cases;
  for (const NameCase& c : NAMES) {
    if (c.typeable) {
      cases.push_back({Way::Typed, &c});
      cases.push_back({Way::Pasted, &c});
    }
    cases.push_back({Way::Picked, &c});
  }
  return cases;
}

struct NamesInUtf8 : NameRun, ::testing::WithParamInterface<WayCase> {};

TEST_P(NamesInUtf8, TheRequestHoldsTheNameOnDiskAndTheHostGivesItBack) {
  const NameCase& c = *GetParam().name;
  ASSERT_NO_FATAL_FAILURE(start());
  nlohmann::json line;
  ASSERT_NO_FATAL_FAILURE(hatch(c, GetParam().way, line));
  EXPECT_EQ(nameBytes(line, "file"), area + c.name);
  EXPECT_EQ(nameBytes(line, "replaces"), replToken(c.name));
  EXPECT_EQ(line.contains("fileHex"), !c.typeable)
      << "only a name outside UTF-8 needs its bytes spelled out";
}

INSTANTIATE_TEST_SUITE_P(Names, NamesInUtf8, ::testing::ValuesIn(allWays()), wayName);

// Each name shows as its characters in the file dialog; the byte outside UTF-8 as the glyph
// of code page 437 (Θ for 0xE9) standing in for it.
TEST_F(NameRun, TheFileDialogListsNamesAsTheirCharacters) {
  ASSERT_NO_FATAL_FAILURE(start());
  PtySession& pty = run.pty();
  std::string keys = "FILES1";
  keys += key::TAB;
  keys += key::TAB;
  pty.send(keys);
  pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
  pty.send(key::alt('w'));
  ASSERT_TRUE(pty.waitForText("two words.zip", SCREEN_WAIT)) << pty.screenText();
  pty.waitQuiet(milliseconds(200), SCREEN_WAIT);
  const std::string screen = pty.screenText();
  for (const char* shown : {"caf\xC3\xA9.zip", "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.zip",
                            "b\xCE\x98"
                            "d.zip"}) {
    EXPECT_NE(screen.find(shown), std::string::npos) << shown << "\n" << screen;
  }
  EXPECT_EQ(screen.find("caf\xE2\x94\x9C"), std::string::npos)
      << "é read as two code-page characters\n"
      << screen;
  EXPECT_NE(pty.find("\xE6\x96\x87").first, -1) << "the wide name is listed\n" << screen;
}

// In the C locale the name fields are code-page text as before: a name is still picked byte for
// byte, and nothing but ASCII reaches the terminal.
struct NamesInTheCLocale : NameRun, ::testing::WithParamInterface<const NameCase*> {};

TEST_P(NamesInTheCLocale, APickedNameStillArrivesByteForByte) {
  const NameCase& c = *GetParam();
  ASSERT_NO_FATAL_FAILURE(start({{"LANG", "C"}, {"LC_ALL", "C"}}));
  const std::size_t before = run.pty().rawOutput().size();
  nlohmann::json line;
  ASSERT_NO_FATAL_FAILURE(hatch(c, Way::Picked, line));
  EXPECT_EQ(nameBytes(line, "file"), area + c.name);
  EXPECT_EQ(nameBytes(line, "replaces"), replToken(c.name));
  const std::string written = run.pty().rawOutput().substr(before);
  for (char ch : written) {
    ASSERT_LT(static_cast<unsigned char>(ch), 0x80)
        << "an 8-bit byte reached a terminal that is not UTF-8";
  }
}

INSTANTIATE_TEST_SUITE_P(Names, NamesInTheCLocale, ::testing::Values(&NAMES[1], &NAMES[4]),
                         [](const ::testing::TestParamInfo<const NameCase*>& p) {
                           return std::string(p.param->what);
                         });

}  // namespace
}  // namespace e2e
