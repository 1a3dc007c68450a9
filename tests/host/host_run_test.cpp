// velmo-host as a program, driven by the scripted child: what it answers byte for byte, how
// it starts the child, the deviations it reports, the faults it injects, its transcript, its
// exit codes and the demo tree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "host/demo_tree.h"
#include "host/diz_extract.h"
#include "host/options.h"
#include "host/wire.h"
#include "tests/host/host_runner.h"

namespace {

using hosttest::byte;
using hosttest::framed;
using hosttest::HostRun;
using hosttest::infoValue;
using hosttest::le32;
using hosttest::readFile;
using hosttest::runHost;
using hosttest::Scratch;
using hosttest::Script;

// The default settings block: line length 1024, "|", column 31, no flags, extraction on.
const std::string DEFAULT_SETTINGS =
    le32(15) + std::string("\x00\x04\x00\x00|\x1f\x00\x00\x00\x00\x00\x01\x00\x00\x00", 15);

std::string hexOf(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[c >> 4U]);
    out.push_back(digits[c & 0xFU]);
  }
  return out;
}

bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The end of a well-behaved run: CMD_DIALOG_DONE, CMD_END, both ends closed.
Script& finish(Script& script, int code = 0) {
  return script.send(byte(7)).send(byte(2)).close().exit(code);
}

TEST(HostRun, AWholeExchangeIsAnsweredAndRecorded) {
  Scratch dir;
  ASSERT_EQ(::mkdir((dir / "work").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "files").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "soft").c_str(), 0755), 0);
  ASSERT_TRUE(host::writeZip(dir / "work/NEW.ZIP", {{"FILE_ID.DIZ", "The new file\r\n"}}));
  const std::string filesDir = dir / "files/";

  hosttest::Request request;
  request.area = "files1";
  request.file = "NEW.ZIP";
  request.shortDesc = "Caf\x82";
  request.longDesc = "two\nlines";
  request.flags = 0x81;
  Script script;
  script.opening({"FILES1", "SOFT"})
      .send(byte(4) + framed("files1"))
      .recv(4 + filesDir.size() + 1)
      .send(byte(4) + framed("NOPE"))
      .recv(5)
      .hatchAndEnd(request);
  const HostRun run =
      runHost(dir,
              {"--workdir", dir / "work", "--area", "FILES1=" + dir / "files", "--area",
               "SOFT=" + dir / "soft", "--transcript", dir / "t.txt", "--quiet"},
              script);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(hexOf(run.received),
            hexOf(DEFAULT_SETTINGS + framed("FILES1") + framed("SOFT") + framed("") +
                  framed(filesDir) + framed("") + byte(6) + byte(1)));
  EXPECT_EQ(readFile(dir / "work/File_Id.Diz"), "The new file\r\n");

  const nlohmann::json j = nlohmann::json::parse(run.out);
  // The tag as the area list spells it, the path absolute: as a reader elsewhere needs them.
  EXPECT_EQ(j.at("area"), "FILES1");
  EXPECT_EQ(j.at("file"), dir / "work/NEW.ZIP");
  EXPECT_EQ(j.at("shortDesc"), "Caf\xC3\xA9");
  EXPECT_EQ(j.at("longDesc"), "two\nlines");
  EXPECT_EQ(j.at("type"), "normal");
  EXPECT_EQ(j.at("noloc"), true);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);

  // Started with its two ends (read first) and nothing else besides 0, 1 and 2, in the workdir.
  const std::string readFd = infoValue(run.info, "arg1");
  const std::string writeFd = infoValue(run.info, "arg2");
  EXPECT_EQ(infoValue(run.info, "argc"), "2");
  EXPECT_EQ(infoValue(run.info, "cwd"), dir / "work");
  std::vector<int> expected{0, 1, 2, std::stoi(readFd), std::stoi(writeFd)};
  std::sort(expected.begin(), expected.end());
  std::string fds;
  for (int fd : expected) fds += (fds.empty() ? "" : " ") + std::to_string(fd);
  EXPECT_EQ(infoValue(run.info, "fds"), fds);

  const std::string transcript = readFile(dir / "t.txt");
  for (const std::string& line : {
           std::string("-- started ") + VELMO_FAKE_CHILD + " " + readFd + " " + writeFd + " in " +
               dir / "work",
           std::string("> 01 SETTINGS"),
           std::string("< block(15) 00 04 00 00 7c 1f 00 00 00 00 00 01 00 00 00 (lineLength 1024, "
                       "contChar \"|\", "
                       "contColumn 31, bbsFlags 0x0000, dizAvailable 1)"),
           std::string("> 02 FIRST_AREA"),
           std::string("< string(7) \"FILES1\""),
           std::string("> 03 NEXT_AREA"),
           std::string("< string(1) \"\""),
           std::string("> 04 FIND_AREA string(7) \"files1\""),
           "< string(" + std::to_string(filesDir.size() + 1) + ") \"" + filesDir + "\"",
           std::string("> 06 EXTRACT_DIZ string(8) \"NEW.ZIP\""),
           std::string("> 07 DIALOG_DONE"),
           std::string("> 01 HATCH block(3669) area=\"files1\" file=\"NEW.ZIP\" replaces=\"\" "
                       "shortDesc=\"Café\" "
                       "longDesc=\"two\\nlines\" flags=0x81 (normal, noloc)"),
           std::string("< byte 01"),
           std::string("> 02 END"),
           std::string("-- the program closed its end after CMD_END"),
           std::string("-- the program exited with code 0"),
       }) {
    EXPECT_NE(transcript.find(line + "\n"), std::string::npos) << "missing: " << line << "\n"
                                                               << transcript;
  }
  EXPECT_NE(transcript.find("< byte 06 (DIZ_OK"), std::string::npos) << transcript;
  EXPECT_LT(transcript.find("> 01 SETTINGS"), transcript.find("> 02 END"));
}

TEST(HostRun, TheChildsExitIsPassedOn) {
  const struct {
    const char* what;
    Script script;
    int code;
    const char* ending;  // as the transcript tells it
  } cases[] = {
      {"a complete run ending with 0, nothing hatched", finish(Script().opening({})),
       host::EXIT_NOTHING_HATCHED, "exited with code 0"},
      {"a complete run ending with 7", finish(Script().opening({}), 7), 7, "exited with code 7"},
      {"a fatal stop before anything was sent", Script().exit(255), 255, "exited with code 255"},
      {"killed by SIGKILL", Script().send(byte(1)).recv(19).signal(SIGKILL), 128 + SIGKILL,
       "died of signal 9"},
      {"ended by SIGTERM", Script().signal(SIGTERM), 128 + SIGTERM, "died of signal 15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch dir;
    const HostRun run = runHost(dir, {"--transcript", dir / "t.txt"}, c.script);
    EXPECT_EQ(run.exitCode, c.code) << run.err;
    EXPECT_EQ(run.said.find("protocol error"), std::string::npos) << run.err;
    EXPECT_NE(readFile(dir / "t.txt").find(std::string("-- the program ") + c.ending + "\n"),
              std::string::npos);
  }
}

TEST(HostRun, AChildThatEndsWithoutCmdEndIsReportedButIsNoProtocolError) {
  Scratch dir;
  const HostRun run = runHost(dir, {}, Script().opening({}).send(byte(7)).exit(255));
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_NE(run.said.find("the program ended without CMD_END after 3 messages"), std::string::npos)
      << run.err;
}

struct Deviation {
  const char* what;
  Script script;
  const char* report;  // the whole report line after "velmo-host: "
  std::vector<std::string> args = {};
};

std::vector<Deviation> deviations() {
  hosttest::Request noNul;
  noNul.area = std::string(80, 'A');
  hosttest::Request reserved;
  reserved.flags = 0x06;
  auto opened = []() { return Script().opening({}); };
  return {
      {"first message not CMD_SETTINGS", Script().send(byte(2)),
       "protocol error in message 1 at byte offset 0: the first message must be CMD_SETTINGS (01), "
       "not 02"},
      {"CMD_SETTINGS twice", Script().send(byte(1)).recv(19).send(byte(1)),
       "protocol error in message 2 at byte offset 1: CMD_SETTINGS sent a second time"},
      {"CMD_NEXT_AREA first", Script().send(byte(1)).recv(19).send(byte(3)),
       "protocol error in message 2 at byte offset 1: CMD_NEXT_AREA before CMD_FIRST_AREA"},
      {"CMD_FIND_AREA before the list was asked for",
       Script().send(byte(1)).recv(19).send(byte(4) + framed("A")),
       "protocol error in message 2 at byte offset 1: CMD_FIND_AREA before the area list was asked "
       "for"},
      {"CMD_DIALOG_DONE inside the area list",
       Script().send(byte(1)).recv(19).send(byte(2)).recv(11).send(byte(7)),
       "protocol error in message 3 at byte offset 2: CMD_DIALOG_DONE before the area list was "
       "finished (the last "
       "tag was not empty)",
       {"--area", "FILES1=/"}},
      {"CMD_NEXT_AREA after the empty tag", opened().send(byte(3)),
       "protocol error in message 3 at byte offset 2: CMD_NEXT_AREA after the empty tag that ended "
       "the area list"},
      {"an empty area tag to look up", opened().send(byte(4) + framed("")),
       "protocol error in message 3 at byte offset 3: CMD_FIND_AREA string is empty"},
      {"a string of length 0", opened().send(byte(6) + le32(0)),
       "protocol error in message 3 at byte offset 3: CMD_EXTRACT_DIZ string of length 0 (an empty "
       "string has "
       "length 1)"},
      {"a tag longer than the program's buffer", opened().send(byte(4) + le32(81)),
       "protocol error in message 3 at byte offset 3: CMD_FIND_AREA string of length 81, more than "
       "the 80 bytes "
       "allowed"},
      {"a string without its NUL", opened().send(byte(4) + le32(3) + "abc"),
       "protocol error in message 3 at byte offset 9: CMD_FIND_AREA string does not end with its "
       "NUL"},
      {"a NUL inside a string", opened().send(byte(4) + le32(4) + std::string("a\0b\0", 4)),
       "protocol error in message 3 at byte offset 8: CMD_FIND_AREA string of length 4 holds a NUL "
       "at position 1 "
       "(the length must count the text and one NUL)"},
      {"the end inside a string", opened().send(byte(4) + le32(7) + "ab").close(),
       "protocol error in message 3 at byte offset 7: the program closed its end inside the string "
       "data"},
      {"the end inside a length field", opened().send(byte(6) + "\x01").close(),
       "protocol error in message 3 at byte offset 3: the program closed its end inside the length "
       "field"},
      {"command byte 5", opened().send(byte(5)),
       "protocol error in message 3 at byte offset 2: unknown command byte 05 before "
       "CMD_DIALOG_DONE"},
      {"command byte 3 after CMD_DIALOG_DONE", opened().send(byte(7)).send(byte(3)),
       "protocol error in message 4 at byte offset 3: unknown command byte 03 after "
       "CMD_DIALOG_DONE"},
      {"a hatch block one byte short", opened().send(byte(7) + byte(1) + le32(3668)),
       "protocol error in message 4 at byte offset 4: CMD_HATCH block of length 3668, not 3669"},
      {"a request text without its NUL", opened().send(byte(7) + hosttest::hatch(noNul)),
       "protocol error in message 4 at byte offset 87: request field area has no NUL inside its 80 "
       "bytes"},
      {"reserved flag bits", opened().send(byte(7) + hosttest::hatch(reserved)),
       "protocol error in message 4 at byte offset 3676: request flags have reserved bits 2-6 set"},
      {"bytes after CMD_END", opened().send(byte(7) + byte(2) + byte(0)),
       "protocol error in message 5 at byte offset 4: bytes after CMD_END"},
  };
}

TEST(HostRun, ADeviationIsReportedWithItsPositionAndEndsWithTheHostsOwnCode) {
  for (Deviation& c : deviations()) {
    SCOPED_TRACE(c.what);
    Scratch dir;
    // After the deviation the host closes both pipes: the child sees the end and leaves.
    c.script.recvall().exit(255);
    std::vector<std::string> args = c.args;
    args.push_back("--transcript");
    args.push_back(dir / "t.txt");
    const HostRun run = runHost(dir, args, c.script);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.said.find(std::string("velmo-host: ") + c.report + "\n"), std::string::npos)
        << run.err;
    EXPECT_NE(run.said.find("velmo-host: the program exited with code 255"), std::string::npos)
        << run.err;
    EXPECT_NE(readFile(dir / "t.txt").find(std::string("!! ") + c.report), std::string::npos);
  }
}

TEST(HostRun, HatchReplyAnswersWithTheGivenByteAndKeepsTheRefusedRequestOut) {
  Scratch dir;
  hosttest::Request request;
  request.area = "A";
  const HostRun run =
      runHost(dir, {"--hatch-reply", "0"},
              Script().opening({}).send(byte(7) + hosttest::hatch(request)).recv(1).exit(255));
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(hexOf(run.received), hexOf(DEFAULT_SETTINGS + framed("") + byte(0)));
  EXPECT_EQ(run.out, "") << "a refused request is not written as accepted";
}

// A transcript that cannot be written is said to be lost; the run itself goes on and ends as
// the program's does.
TEST(HostRun, ATranscriptThatCannotBeWrittenIsReported) {
  Scratch dir;
  const HostRun run = runHost(dir, {"--transcript", "/dev/full"}, finish(Script().opening({})));
  EXPECT_EQ(run.exitCode, host::EXIT_NOTHING_HATCHED) << run.err;
  EXPECT_NE(
      run.said.find("velmo-host: cannot write the transcript /dev/full: No space left on device\n"),
      std::string::npos)
      << run.err;
}

TEST(HostRun, DizStatusAnswersWithTheGivenByteAndUnpacksNothing) {
  Scratch dir;
  ASSERT_EQ(::mkdir((dir / "work").c_str(), 0755), 0);
  ASSERT_TRUE(host::writeZip(dir / "work/A.ZIP", {{"FILE_ID.DIZ", "x"}}));
  const HostRun run = runHost(dir, {"--workdir", dir / "work", "--diz-status", "9"},
                              finish(Script().opening({}).send(byte(6) + framed("A.ZIP")).recv(1)));
  EXPECT_EQ(run.exitCode, host::EXIT_NOTHING_HATCHED) << run.err;
  EXPECT_EQ(hexOf(run.received), hexOf(DEFAULT_SETTINGS + framed("") + byte(9)));
  EXPECT_FALSE(std::ifstream(dir / "work/File_Id.Diz").good());
}

TEST(HostRun, HangupAfterClosesBothPipesWithoutAnswering) {
  Scratch dir;
  const HostRun run = runHost(dir, {"--hangup-after", "2", "--transcript", dir / "t.txt"},
                              Script().send(byte(1)).recv(19).send(byte(2)).recvall().exit(255));
  EXPECT_EQ(run.exitCode, 255) << run.err;
  EXPECT_EQ(hexOf(run.received), hexOf(DEFAULT_SETTINGS)) << "no reply to the second message";
  EXPECT_NE(readFile(dir / "t.txt").find("-- hung up after message 2, without replying"),
            std::string::npos);
  EXPECT_EQ(run.said.find("protocol error"), std::string::npos);
}

struct BadReplyCase {
  const char* option;
  std::vector<std::string> areas;  // --area TAG=/
  Script script;                   // up to the message answered wrongly
  std::string reply;               // what the child receives for it
};

TEST(HostRun, BadReplySendsTheMalformedReplyItNames) {
  const std::string tagOverLong = "OVERLONG" + std::string(72, 'X');
  const std::string dirOverLong = "/" + std::string(257, 'd') + "/";
  auto settingsSent = []() { return Script().send(byte(1)); };
  auto opened = []() { return Script().opening({}); };
  const BadReplyCase cases[] = {
      {"1:short-settings", {}, settingsSent(), le32(14) + DEFAULT_SETTINGS.substr(4, 14)},
      {"1:over-long",
       {},
       settingsSent(),
       le32(16) + DEFAULT_SETTINGS.substr(4) + std::string(1, '\0')},
      {"1:zero-length", {}, settingsSent(), le32(0)},
      {"1:huge-length", {}, settingsSent(), le32(0xFFFFFFF0U)},
      {"2:over-long", {}, settingsSent().recv(19).send(byte(2)), framed(tagOverLong)},
      {"2:no-nul", {"FILES1"}, settingsSent().recv(19).send(byte(2)), le32(6) + "FILES1"},
      {"2:no-nul", {}, settingsSent().recv(19).send(byte(2)), le32(5) + "NONUL"},
      {"2:zero-length", {}, settingsSent().recv(19).send(byte(2)), le32(0)},
      {"3:over-long", {}, opened().send(byte(4) + framed("X")), framed(dirOverLong)},
      {"3:no-nul", {}, opened().send(byte(4) + framed("X")), le32(7) + "/nonul/"},
      {"3:huge-length", {}, opened().send(byte(4) + framed("X")), le32(0xFFFFFFF0U)},
  };
  for (const BadReplyCase& c : cases) {
    SCOPED_TRACE(c.option);
    Scratch dir;
    std::vector<std::string> args{"--bad-reply", c.option};
    for (const auto& tag : c.areas) {
      args.push_back("--area");
      args.push_back(tag + "=/");
    }
    Script script = c.script;
    const std::size_t before = c.option[0] == '1' ? 0 : (c.option[0] == '2' ? 19 : 19 + 5);
    script.recv(c.reply.size()).close().exit(255);
    const HostRun run = runHost(dir, args, script);
    EXPECT_EQ(run.exitCode, 255) << run.err;
    ASSERT_GE(run.received.size(), before);
    EXPECT_EQ(hexOf(run.received.substr(before)), hexOf(c.reply));
  }
  EXPECT_EQ(dirOverLong.size() + 1, 260U) << "one byte past the 259 a directory may take";
}

TEST(HostRun, ABadReplyThatDoesNotFitTheMessageIsAnsweredProperlyWithANote) {
  Scratch dir;
  const HostRun run = runHost(dir, {"--bad-reply", "1:no-nul"}, finish(Script().opening({})));
  EXPECT_EQ(run.exitCode, host::EXIT_NOTHING_HATCHED) << run.err;
  EXPECT_EQ(hexOf(run.received), hexOf(DEFAULT_SETTINGS + framed("")));
  EXPECT_NE(run.said.find("--bad-reply 1:no-nul does not apply to the reply of this message"),
            std::string::npos)
      << run.err;
}

TEST(HostRun, SettingsOptionsChangeTheServedBlock) {
  Scratch dir;
  const HostRun run = runHost(dir,
                              {"--line-length", "0x01020304", "--cont-char", "+", "--cont-column",
                               "-1", "--bbs-flags", "0x8000", "--no-diz"},
                              finish(Script().opening({})));
  EXPECT_EQ(run.exitCode, host::EXIT_NOTHING_HATCHED) << run.err;
  EXPECT_EQ(hexOf(run.received.substr(0, 19)),
            hexOf(le32(15) +
                  std::string("\x04\x03\x02\x01+\xff\xff\xff\xff\x00\x80\x00\x00\x00\x00", 15)));
}

// The host reads the child's texts in the code page it hands the child: --codepage first, its
// own VELMO_CODEPAGE next, 437 last; the child gets the chosen one as VELMO_CODEPAGE, and the
// Cyrillic bytes the child sends come out as Cyrillic exactly when both agree on 866.
TEST(HostRun, TheCodePageIsAgreedWithTheChild) {
  const struct {
    std::vector<std::string> option;
    const char* environment;  // the host's own VELMO_CODEPAGE; nullptr: unset
    const char* childHas;
    const char* shortDesc;
  } cases[] = {
      {{}, nullptr, "437", "\xC3\x85\xCE\xB1\xC2\xBF"},  // 8F E0 A8 as 437: Åα¿
      {{}, "866", "866", "\xD0\x9F\xD1\x80\xD0\xB8"},    // При
      {{"--codepage", "866"}, "850", "866", "\xD0\x9F\xD1\x80\xD0\xB8"},
      {{"--codepage=cp437"}, "866", "437", "\xC3\x85\xCE\xB1\xC2\xBF"},
  };
  for (const auto& c : cases) {
    Scratch dir;
    hosttest::Request request;
    request.area = "FILES1";
    request.file = "caf\xC3\xA9.zip";
    request.shortDesc = "\x8F\xE0\xA8";
    Script script;
    script.opening({"FILES1"})
        .send(byte(7))
        .send(hosttest::hatch(request))
        .recv(1)
        .send(byte(2))
        .close()
        .exit(0);
    std::vector<std::string> args = c.option;
    args.insert(args.end(), {"--area", "FILES1=" + dir.path()});
    if (c.environment != nullptr) {
      ::setenv("VELMO_CODEPAGE", c.environment, 1);
    } else {
      ::unsetenv("VELMO_CODEPAGE");
    }
    const HostRun run = runHost(dir, args, script);
    ::unsetenv("VELMO_CODEPAGE");
    const std::string what = (c.option.empty() ? "no option" : c.option[0]) + " with " +
                             (c.environment != nullptr ? c.environment : "nothing") + " around";
    EXPECT_EQ(run.exitCode, 0) << what << ": " << run.err;
    EXPECT_EQ(infoValue(run.info, "codepage"), c.childHas) << what;
    const nlohmann::json j = nlohmann::json::parse(run.out);
    EXPECT_EQ(j.at("shortDesc"), c.shortDesc) << what;
    EXPECT_EQ(j.at("file"), dir / "caf\xC3\xA9.zip") << what << ": a name is never converted";
  }
}

TEST(HostRun, SetUpFailuresEndWithCodeTwoAndSayWhy) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--bogus"}, "velmo-host: unknown option \"--bogus\"\nTry velmo-host --help.\n"},
      {{"--workdir", "/nonexistent/dir"},
       "the working directory /nonexistent/dir is not a directory"},
      {{"--", "/nonexistent/program"},
       "cannot start /nonexistent/program: No such file or directory"},
      {{"--areas", "/nonexistent/areas"}, "cannot read the area list /nonexistent/areas"},
      {{"--codepage", "1251"}, "velmo-host: --codepage must be 437, 850 or 866, not \"1251\""},
  };
  for (const auto& c : cases) {
    Scratch dir;
    const HostRun run = runHost(dir, c.args, Script());
    EXPECT_EQ(run.exitCode, 2) << c.args[0];
    EXPECT_NE(run.said.find(c.message), std::string::npos) << run.err;
  }
  Scratch dir;
  const HostRun help = runHost(dir, {"--help"}, Script());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("Usage: velmo-host", 0), 0U);
}

// The help written where it cannot be stored is not a successful run.
TEST(HostRun, HelpThatCannotBeWrittenIsAFailure) {
  Scratch dir;
  hosttest::HostStart how;
  how.output = hosttest::HostStart::Output::DevFull;
  const HostRun run =
      hosttest::collectHost(dir, hosttest::startHost(dir, {"--help"}, Script(), how));
  EXPECT_EQ(run.exitCode, host::EXIT_HOST_SETUP);
  EXPECT_NE(run.said.find("velmo-host: cannot write the help: No space left on device"),
            std::string::npos)
      << run.err;
}

// The program runs where the operator started velmo-host, and at the start the new files that
// a killed extraction left there are removed: --keep, without the demo, has nothing to keep.
TEST(HostRun, TheChildRunsWhereTheHostWasStartedAndStaleNewFilesGo) {
  Scratch dir;
  hosttest::writeFile(dir / ".File_Id.Diz.Ab3dEf7h", "left by a killed run");
  hosttest::writeFile(dir / "File_Id.Diz.Ab3dEf7h", "not of the pattern");
  const HostRun run = runHost(dir, {"--keep", "--quiet"}, finish(Script().opening({})));
  EXPECT_EQ(run.exitCode, host::EXIT_NOTHING_HATCHED) << run.err;
  EXPECT_EQ(infoValue(run.info, "cwd"), dir.path());
  EXPECT_EQ(run.err, "");
  struct stat info {};
  EXPECT_NE(::lstat((dir / ".File_Id.Diz.Ab3dEf7h").c_str(), &info), 0);
  EXPECT_EQ(readFile(dir / "File_Id.Diz.Ab3dEf7h"), "not of the pattern");
}

TEST(HostRun, TheDemoBuildsAnAreaTreeAndRunsTheProgramInIt) {
  Scratch dir;
  hosttest::Request request;
  request.area = "SOFTWARE";
  request.file = "VELMO10.ZIP";
  const HostRun run = runHost(dir, {"--demo", "--keep"},
                              Script()
                                  .opening({"NODELIST", "SOFTWARE", "TEXTS"})
                                  .send(byte(7) + hosttest::hatch(request))
                                  .recv(1)
                                  .send(byte(2))
                                  .close()
                                  .exit(0));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string marker = "velmo-host: the demo tree is kept in ";
  const auto at = run.said.find(marker);
  ASSERT_NE(at, std::string::npos) << run.err;
  const std::string root =
      run.said.substr(at + marker.size(), run.said.find('\n', at) - at - marker.size());
  const std::string work = infoValue(run.info, "cwd");
  EXPECT_EQ(work, root + "/new");
  // Not raw onto the terminal: into a file that the summary names.
  EXPECT_EQ(run.out, "");
  const std::string named = "velmo-host: the JSON lines are in ";
  const auto at2 = run.said.find(named);
  ASSERT_NE(at2, std::string::npos) << run.err;
  const std::string jsonPath =
      run.said.substr(at2 + named.size(), run.said.find('\n', at2) - at2 - named.size());
  EXPECT_EQ(nlohmann::json::parse(readFile(jsonPath)).at("file"), work + "/VELMO10.ZIP")
      << jsonPath;
  ::unlink(jsonPath.c_str());

  // A FILES.BBS whose entries go on in continuation lines at the served column and marker.
  std::istringstream list(readFile(work + "/FILES.BBS"));
  std::string line;
  int entries = 0;
  int continuations = 0;
  while (std::getline(list, line)) {
    if (line.rfind(std::string(31, ' ') + "| ", 0) == 0) {
      ++continuations;
    } else if (!line.empty() && line[0] != ' ') {
      ++entries;
    }
  }
  EXPECT_GE(entries, 3);
  EXPECT_GE(continuations, 2);
  // A ZIP whose FILE_ID.DIZ the host itself can extract, and a plain text file.
  EXPECT_EQ(host::extractDiz(work + "/VELMO10.ZIP", dir.path()).status, host::DIZ_OK);
  EXPECT_FALSE(readFile(dir / "File_Id.Diz").empty());
  ::unlink((dir / "File_Id.Diz").c_str());
  EXPECT_EQ(host::extractDiz(work + "/RELEASE.TXT", dir.path()).status, host::DIZ_UNKNOWN_ARCHIVE);
  EXPECT_FALSE(readFile(work + "/RELEASE.TXT").empty());
  // The served areas are directories of the tree.
  for (const char* area : {"nodelist", "software", "texts"}) {
    EXPECT_TRUE(isDirectory(root + "/areas/" + area)) << area;
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

TEST(HostRun, WithoutKeepTheDemoTreeIsRemoved) {
  Scratch dir;
  const HostRun run =
      runHost(dir, {"--demo"}, finish(Script().opening({"NODELIST", "SOFTWARE", "TEXTS"})));
  EXPECT_EQ(run.exitCode, host::EXIT_NOTHING_HATCHED) << run.err;
  const std::string work = infoValue(run.info, "cwd");
  EXPECT_NE(work.find("velmo-demo."), std::string::npos) << work;
  EXPECT_FALSE(isDirectory(work));
}

// Waits until the child has received `bytes` bytes: the host is then inside the conversation,
// with its signal handling in place.
bool waitForReceived(const Scratch& dir, std::size_t bytes) {
  for (int i = 0; i < 1000; ++i) {
    if (readFile(dir / "received").size() >= bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(HostRun, TerminationAndInterruptSignalsEndTheHostAndTheChild) {
  for (const int sig : {SIGTERM, SIGINT}) {
    const std::string name = sig == SIGTERM ? "SIGTERM" : "SIGINT";
    SCOPED_TRACE(name);
    Scratch dir;
    const pid_t pid =
        hosttest::startHost(dir, {}, Script().send(byte(1)).recv(19).sleepMs(4000).exit(0));
    ASSERT_TRUE(waitForReceived(dir, 19));
    ::kill(pid, sig);
    const HostRun run = hosttest::collectHost(dir, pid);
    // SIGTERM stops the host, which ends the program with SIGTERM; an interrupt sent to the
    // host alone is passed on as it is, for the program to take.
    if (sig == SIGTERM) {
      EXPECT_EQ(run.exitCode, 5) << run.err;
      EXPECT_NE(run.said.find("velmo-host: stopped by SIGTERM; the program died of signal 15\n"),
                std::string::npos)
          << run.err;
    } else {
      EXPECT_EQ(run.exitCode, 128 + SIGINT) << run.err;
      EXPECT_NE(run.said.find("velmo-host: the program died of signal 2\n"), std::string::npos)
          << run.err;
    }
  }
}

}  // namespace
