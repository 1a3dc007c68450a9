// Description import and Browse on the terminal: FILE_ID.DIZ unpacked by the parent from a
// real ZIP and deleted after reading, a FILES.BBS list in upper case, a file picked in the file
// dialog by typing its name, and a hostile FILE_ID.DIZ that must not drive the terminal.
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "tests/e2e/velmo_run_fixture.h"

namespace e2e {
namespace {

// Any entry of the working directory named File_Id.Diz in any letter case.
bool dizLeftIn(const std::string& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (strcasecmp(entry.path().filename().c_str(), "File_Id.Diz") == 0) return true;
  }
  return false;
}

// One area with its files, the dialog up, the focus in the area box.
class ImportRun : public ::testing::Test {
 protected:
  void startWith(std::vector<std::string> extraArgs = {}) {
    area = dir.mkdir("areas/files1");
    std::vector<std::string> args = {"--area", "FILES1=" + area};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::string error;
    ASSERT_TRUE(run.start({args}, error)) << error;
    ASSERT_TRUE(waitForDialog(run.pty())) << run.pty().screenText();
  }
  // Area and File typed; the focus ends in the File field.
  void typeAreaAndFile(const std::string& file) {
    std::string keys = "FILES1";
    keys += key::TAB;
    keys += key::TAB;
    keys += file;
    run.pty().send(keys);
    ASSERT_TRUE(
        run.pty().waitForText(file.substr(file.size() > 30 ? file.size() - 30 : 0), SCREEN_WAIT))
        << run.pty().screenText();
  }
  void confirm() {
    run.pty().send(key::alt('o'));
    const ExitStatus st = run.pty().waitExit(EXIT_WAIT);
    EXPECT_EQ(st.code, 0) << run.pty().screenText();
    EXPECT_EQ(terminalGivenBackProblem(run.pty()), "");
  }

  ScratchDir dir;
  HostRun run{dir};
  std::string area;
};

TEST_F(ImportRun, ArcDizFromARealZipIntoBothDescriptionsAndTheFileIsGoneAfterwards) {
  startWith();
  const std::string zip = area + "NEWFILE.ZIP";
  ASSERT_TRUE(writeZip(
      zip, {{"README.TXT", "not this"}, {"FILE_ID.DIZ", "Great tool v1.0\r\nfor sysops\r\n"}}));
  typeAreaAndFile(zip);
  PtySession& pty = run.pty();

  // From the File field the short description is the target: line ends become blanks.
  pty.send(key::alt('d'));
  ASSERT_TRUE(pty.waitForText("Great tool v1.0 for sysops", SCREEN_WAIT)) << pty.screenText();
  EXPECT_FALSE(dizLeftIn(run.workdir()));

  // The import left the focus in its target, Desc; from the long description its lines stay
  // lines.
  pty.send(key::TAB);
  pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
  pty.send(key::alt('d'));
  // The long description shows the two lines one under the other.
  ASSERT_TRUE(pty.waitUntil(
      [&] {
        const auto rows = pty.screenRows();
        for (std::size_t y = 0; y + 1 < rows.size(); ++y) {
          const auto at = rows[y].find("Great tool v1.0");
          if (at != std::string::npos && rows[y].find("for sysops") == std::string::npos &&
              rows[y + 1].find("for sysops") != std::string::npos)
            return true;
        }
        return false;
      },
      SCREEN_WAIT))
      << pty.screenText();
  EXPECT_FALSE(dizLeftIn(run.workdir()));

  confirm();
  ASSERT_EQ(run.jsonLines().size(), 1u) << run.transcript();
  EXPECT_EQ(run.jsonLines()[0], jsonLine("FILES1", zip, "", "Great tool v1.0 for sysops ",
                                         "Great tool v1.0\nfor sysops\n", "copy", false));
  EXPECT_NE(run.transcript().find("> 06 EXTRACT_DIZ string(" + std::to_string(zip.size() + 1) +
                                  ") \"" + zip + "\""),
            std::string::npos)
      << run.transcript();
}

// The parent's real answers for archives that give no description: each is a warning with the
// alarm, and the description stays as it was.
TEST(ArcDizStatus, ArchivesWithoutADescriptionAreToldApart) {
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> make;
    const char* message;
  };
  const Case cases[] = {
      {"a ZIP without FILE_ID.DIZ",
       [](const std::string& p) {
         return writeZip(p, {{"README.TXT", "x"}});
       },
       "File_Id.Diz not found"},
      {"a file that is no archive",
       [](const std::string& p) {
         writeFile(p, "\x01\x02 plainly not an archive \x7f\x80");
         return true;
       },
       "Unknown Archive Type"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string area = dir.mkdir("areas/files1");
    const std::string file = area + "THING.ZIP";
    ASSERT_TRUE(c.make(file)) << c.what;
    HostRun run(dir);
    std::string error;
    ASSERT_TRUE(run.start({{"--area", "FILES1=" + area}}, error)) << error;
    PtySession& pty = run.pty();
    ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
    std::string keys = "FILES1";
    keys += key::TAB;
    keys += key::TAB;
    keys += file;
    keys += key::TAB;
    keys += key::TAB;
    keys += "kept as typed";
    pty.send(keys);
    ASSERT_TRUE(pty.waitForText("kept as typed", SCREEN_WAIT)) << pty.screenText();
    const int bells = pty.bells();
    pty.send(key::alt('d'));
    ASSERT_TRUE(pty.waitForText(c.message, SCREEN_WAIT)) << c.what << "\n" << pty.screenText();
    EXPECT_NE(pty.find("Hatch Warning").first, -1) << c.what;
    EXPECT_EQ(pty.bells(), bells + 1) << c.what;
    pty.send(key::ENTER);
    ASSERT_TRUE(pty.waitUntil([&] { return pty.find(c.message).first == -1; }, SCREEN_WAIT))
        << c.what;
    EXPECT_NE(pty.find("kept as typed").first, -1) << c.what;
    pty.send(key::alt('o'));
    EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, 0) << c.what << "\n" << pty.screenText();
    EXPECT_EQ(run.jsonLines(), std::vector<std::string>{jsonLine(
                                   "FILES1", file, "", "kept as typed", "", "copy", false)})
        << c.what;
    EXPECT_EQ(terminalGivenBackProblem(pty), "") << c.what;
  }
}

// What an unpacker that restores links and special members may leave as File_Id.Diz (the
// parent here reports DIZ_OK and leaves the entry as it is): nothing of it is read, whatever
// a link points to keeps its content and mode, and the entry itself is gone afterwards.
TEST(ArcDizEntry, ALinkAFifoOrADeviceIsNeverReadAndTheEntryIsDeleted) {
  struct Case {
    const char* what;
    const char* entry;
    std::function<int(const std::string& entry, const std::string& secret)> make;
  };
  const Case cases[] = {
      {"a link to a file outside", "File_Id.Diz",
       [](const std::string& e, const std::string& secret) {
         return ::symlink(secret.c_str(), e.c_str());
       }},
      {"a hard link to a file outside", "FILE_ID.DIZ",
       [](const std::string& e, const std::string& secret) {
         return ::link(secret.c_str(), e.c_str());
       }},
      {"a FIFO", "FILE_ID.DIZ",
       [](const std::string& e, const std::string&) { return ::mkfifo(e.c_str(), 0644); }},
      {"a link to a device", "file_id.diz",
       [](const std::string& e, const std::string&) { return ::symlink("/dev/zero", e.c_str()); }},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string area = dir.mkdir("areas/files1");
    const std::string file = area + "THING.ZIP";
    ASSERT_TRUE(writeZip(file, {{"FILE_ID.DIZ", "from the archive"}})) << c.what;
    const std::string secret = dir.mkdir("home") + "secret.txt";
    writeFile(secret, "SECRET KEY");
    ASSERT_EQ(::chmod(secret.c_str(), 0400), 0);
    HostRun run(dir);
    std::string error;
    ASSERT_TRUE(run.start({{"--area", "FILES1=" + area, "--diz-status", "6"}}, error)) << error;
    PtySession& pty = run.pty();
    ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
    ASSERT_EQ(c.make(run.workdir() + "/" + c.entry, secret), 0) << c.what;
    std::string typed = "FILES1";
    typed += key::TAB;
    typed += key::TAB;
    typed += file;
    pty.send(typed);
    ASSERT_TRUE(pty.waitForText("THING.ZIP", SCREEN_WAIT)) << pty.screenText();
    pty.send(key::alt('d'));
    ASSERT_TRUE(pty.waitForText("Cannot open file", SCREEN_WAIT)) << c.what << "\n"
                                                                  << pty.screenText();
    pty.send(key::ENTER);
    ASSERT_TRUE(
        pty.waitUntil([&] { return pty.find("Cannot open file").first == -1; }, SCREEN_WAIT))
        << c.what;
    EXPECT_EQ(pty.find("SECRET").first, -1) << c.what;
    EXPECT_FALSE(dizLeftIn(run.workdir())) << c.what << ": the entry itself is deleted";
    pty.send(key::alt('o'));
    if (pty.waitForText("Short Description Empty", milliseconds(2000))) pty.send("y");
    EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, 0) << c.what << "\n" << pty.screenText();
    EXPECT_EQ(run.jsonLines(),
              std::vector<std::string>{jsonLine("FILES1", file, "", "", "", "copy", false)})
        << c.what;
    struct stat info {};
    ASSERT_EQ(::stat(secret.c_str(), &info), 0) << c.what;
    EXPECT_EQ(info.st_mode & 07777, 0400u) << c.what << ": the target's mode is unchanged";
    EXPECT_EQ(terminalGivenBackProblem(pty), "") << c.what;
  }
}

// The operator's own FILE_ID.DIZ in the folder velmo-host was started in: Arc Diz neither
// replaces it nor reads or deletes it. The operator sees the unpacking fail, and velmo-host
// names the entry in the way once the dialog is closed.
TEST(ImportWhereTheOperatorStands, AFileIdDizStandingThereIsNeverTouched) {
  ScratchDir dir;
  const std::string area = dir.mkdir("areas/files1");
  HostRun run(dir);
  const std::string own = run.workdir() + "/FILE_ID.DIZ";
  writeFile(own, "the operator's own description");
  ASSERT_TRUE(writeZip(run.workdir() + "/THING.ZIP", {{"FILE_ID.DIZ", "from the archive"}}));
  struct stat before {};
  ASSERT_EQ(::stat(own.c_str(), &before), 0);
  HostRunOptions options{{"--area", "FILES1=" + area}};
  options.startedInWorkdir = true;
  std::string error;
  ASSERT_TRUE(run.start(options, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
  std::string keys = "FILES1";
  keys += key::TAB;
  keys += key::TAB;
  keys += "THING.ZIP";
  pty.send(keys);
  ASSERT_TRUE(pty.waitForText("THING.ZIP", SCREEN_WAIT)) << pty.screenText();
  pty.send(key::alt('d'));
  ASSERT_TRUE(pty.waitForText("Error trying to UnArchive", SCREEN_WAIT)) << pty.screenText();
  pty.send(key::ENTER);
  ASSERT_TRUE(pty.waitUntil([&] { return pty.find("Error trying to UnArchive").first == -1; },
                            SCREEN_WAIT));
  EXPECT_EQ(pty.find("from the archive").first, -1);
  pty.send(key::F3);
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, EXIT_NOTHING_HATCHED) << pty.screenText();
  EXPECT_GE(pty.find("Arc Diz unpacked nothing: FILE_ID.DIZ stands in the working").first, 0)
      << pty.screenText();
  EXPECT_EQ(readFile(own), "the operator's own description");
  struct stat after {};
  ASSERT_EQ(::stat(own.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(run.workdir())) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"FILE_ID.DIZ", "THING.ZIP"}))
      << "its name as it was, and nothing new beside it";
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
}

TEST_F(ImportRun, ArcDizIsNeverAskedWhenTheParentHasNoExtraction) {
  startWith({"--no-diz"});
  const std::string zip = area + "NEWFILE.ZIP";
  ASSERT_TRUE(writeZip(zip, {{"FILE_ID.DIZ", "never read"}}));
  typeAreaAndFile(zip);
  run.pty().send(key::alt('d'));
  run.pty().waitQuiet(milliseconds(300), SCREEN_WAIT);
  EXPECT_EQ(run.pty().find("never read").first, -1);
  run.pty().send(key::F3);
  EXPECT_EQ(run.pty().waitExit(EXIT_WAIT).code, EXIT_NOTHING_HATCHED);
  EXPECT_EQ(run.transcript().find("EXTRACT_DIZ"), std::string::npos) << run.transcript();
}

TEST_F(ImportRun, FilesBbsFromAListNamedInUpperCase) {
  startWith();
  writeFile(area + "NEWFILE.ZIP", "zip");
  writeFile(area + "FILES.BBS",
            "OTHER.ZIP   Not this one\r\n"
            "NEWFILE.ZIP A fine new file\r\n"
            "            | with a second line\r\n"
            "LAST.ZIP    Nor this\r\n");
  typeAreaAndFile(area + "NEWFILE.ZIP");
  PtySession& pty = run.pty();
  pty.send(key::alt('b'));
  ASSERT_TRUE(pty.waitForText("A fine new file with a second line", SCREEN_WAIT))
      << pty.screenText();
  confirm();
  ASSERT_EQ(run.jsonLines().size(), 1u) << run.transcript();
  EXPECT_EQ(run.jsonLines()[0], jsonLine("FILES1", area + "NEWFILE.ZIP", "",
                                         "A fine new file with a second line", "", "copy", false));
}

TEST_F(ImportRun, BrowsePicksAFileByTypingItsName) {
  startWith();
  for (const char* name : {"ALPHA.ZIP", "PICKED.ZIP", "ZULU.ZIP"}) writeFile(area + name, name);
  PtySession& pty = run.pty();
  std::string keys = "FILES1";
  keys += key::TAB;
  keys += key::TAB;  // File field: the target of Browse
  pty.send(keys);
  pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
  pty.send(key::alt('w'));
  ASSERT_TRUE(pty.waitForText("Choose a File", SCREEN_WAIT)) << pty.screenText();
  ASSERT_TRUE(pty.waitForText("ZULU.ZIP", SCREEN_WAIT)) << "the area's files are listed\n"
                                                        << pty.screenText();
  // The name field opens with the pattern selected, so typing replaces it.
  pty.send("PICKED.ZIP");
  pty.send(key::ENTER);
  ASSERT_TRUE(pty.waitUntil(
      [&] { return pty.screenText().find("Choose a File") == std::string::npos; }, SCREEN_WAIT))
      << pty.screenText();
  ASSERT_TRUE(pty.waitForText("PICKED.ZIP", SCREEN_WAIT)) << pty.screenText();
  keys = key::TAB;   // Repl
  keys += key::TAB;  // Desc
  keys += "picked by name";
  pty.send(keys);
  ASSERT_TRUE(pty.waitForText("picked by name", SCREEN_WAIT));
  confirm();
  ASSERT_EQ(run.jsonLines().size(), 1u) << run.transcript();
  EXPECT_EQ(run.jsonLines()[0],
            jsonLine("FILES1", area + "PICKED.ZIP", "", "picked by name", "", "copy", false));
  // Browse asked for the area's directory before the file dialog opened.
  EXPECT_NE(run.transcript().find("> 04 FIND_AREA string(7) \"FILES1\""), std::string::npos);
}

// From the Repl field Browse picks several files: Space marks them in the file list, and their
// names (without directories) are appended to what the field held.
TEST_F(ImportRun, BrowseFromReplAppendsTheMarkedNames) {
  startWith();
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "NEW.ZIP", "OLD.ZIP"})
    writeFile(area + name, name);
  PtySession& pty = run.pty();
  std::string keys = "FILES1";
  keys += key::TAB;
  keys += key::TAB;
  keys += area + "NEW.ZIP";
  keys += key::TAB;
  keys += "OLD.ZIP";
  pty.send(keys);
  ASSERT_TRUE(pty.waitForText("OLD.ZIP", SCREEN_WAIT)) << pty.screenText();
  pty.send(key::alt('w'));
  ASSERT_TRUE(pty.waitForText("Choose one or more Files", SCREEN_WAIT)) << pty.screenText();
  ASSERT_TRUE(pty.waitForText("C.ZIP", SCREEN_WAIT)) << pty.screenText();
  // Into the file list; a letter jumps to the next name starting with it, Space marks it.
  keys = key::TAB;   // the directory list
  keys += key::TAB;  // the file list
  keys += "a";
  keys += key::SPACE;
  keys += "c";
  keys += key::SPACE;
  pty.send(keys);
  ASSERT_TRUE(pty.waitUntil(
      [&] {
        return pty.screenText().find("\u2022 A.ZIP") != std::string::npos &&
               pty.screenText().find("\u2022 C.ZIP") != std::string::npos;
      },
      SCREEN_WAIT))
      << pty.screenText();
  EXPECT_EQ(pty.screenText().find("\u2022 B.ZIP"), std::string::npos) << pty.screenText();
  pty.send(key::ENTER);
  ASSERT_TRUE(pty.waitForText("OLD.ZIP A.ZIP C.ZIP", SCREEN_WAIT)) << pty.screenText();
  EXPECT_EQ(pty.find("Choose one or more Files").first, -1);
  keys = key::TAB;  // Desc
  keys += "replaces three";
  pty.send(keys);
  ASSERT_TRUE(pty.waitForText("replaces three", SCREEN_WAIT)) << pty.screenText();
  confirm();
  ASSERT_EQ(run.jsonLines().size(), 1u) << run.transcript();
  EXPECT_EQ(run.jsonLines()[0], jsonLine("FILES1", area + "NEW.ZIP", "OLD.ZIP A.ZIP C.ZIP",
                                         "replaces three", "", "copy", false));
}

// "~File" reads any text file picked in the file dialog, which opens in the working directory.
TEST_F(ImportRun, FileImportReadsAPickedTextFileIntoTheLongDescription) {
  startWith();
  writeFile(area + "NEWFILE.ZIP", "zip");
  writeFile(run.workdir() + "/NOTES.TXT",
            "First note line\r\nSecond note line\r\n\x1a after the end");
  typeAreaAndFile(area + "NEWFILE.ZIP");
  PtySession& pty = run.pty();
  std::string keys(key::TAB);  // Repl
  keys += key::TAB;            // Desc
  keys += key::TAB;            // the long description
  pty.send(keys);
  pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
  pty.send(key::alt('f'));
  ASSERT_TRUE(pty.waitForText("Choose a File", SCREEN_WAIT)) << pty.screenText();
  ASSERT_TRUE(pty.waitForText("NOTES.TXT", SCREEN_WAIT)) << "the working directory is listed\n"
                                                         << pty.screenText();
  pty.send("NOTES.TXT");
  pty.send(key::ENTER);
  ASSERT_TRUE(pty.waitForText("Second note line", SCREEN_WAIT)) << pty.screenText();
  EXPECT_EQ(pty.find("after the end").first, -1) << "Ctrl-Z ends the text\n" << pty.screenText();
  pty.send(key::alt('o'));
  ASSERT_TRUE(pty.waitForText("Short Description Empty", SCREEN_WAIT)) << pty.screenText();
  pty.send("y");  // an empty short description is allowed on Yes
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, 0) << pty.screenText();
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
  ASSERT_EQ(run.jsonLines().size(), 1u) << run.transcript();
  EXPECT_EQ(run.jsonLines()[0], jsonLine("FILES1", area + "NEWFILE.ZIP", "", "",
                                         "First note line\nSecond note line\n", "copy", false));
}

// A directory of thousands of files: the file dialog lists it and a name typed near the end of
// the list is picked.
TEST_F(ImportRun, BrowseInADirectoryOfThousandsOfFiles) {
  startWith();
  for (int i = 0; i < 3000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "F%04d.ZIP", i);
    writeFile(area + name, "");
  }
  PtySession& pty = run.pty();
  std::string keys = "FILES1";
  keys += key::TAB;
  keys += key::TAB;
  pty.send(keys);
  pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
  pty.send(key::alt('w'));
  ASSERT_TRUE(pty.waitForText("F0000.ZIP", SCREEN_WAIT)) << pty.screenText();
  pty.send("F2998.ZIP");
  pty.send(key::ENTER);
  ASSERT_TRUE(pty.waitForText("files1/F2998.ZIP", SCREEN_WAIT)) << pty.screenText();
  keys = key::TAB;
  keys += key::TAB;
  keys += "from a big list";
  pty.send(keys);
  ASSERT_TRUE(pty.waitForText("from a big list", SCREEN_WAIT));
  confirm();
  ASSERT_EQ(run.jsonLines().size(), 1u) << run.transcript();
  EXPECT_EQ(run.jsonLines()[0],
            jsonLine("FILES1", area + "F2998.ZIP", "", "from a big list", "", "copy", false));
}

// FILE_ID.DIZ files carry ANSI art: clear screen, cursor moves, colours, a title change, an
// alternate-screen switch, a terminal query. None of it may reach the terminal as a sequence.
TEST_F(ImportRun, ADizFullOfEscapeSequencesLeavesTheScreenIntact) {
  startWith();
  const std::string hostile =
      "\x1b[2J\x1b[1;1HHACKED\x1b[31mRED\x1b[0m\x1b]2;pwned\x07\x1b[?1049l\x1b[6n\x1b"
      "c\r\n"
      "\xC9\xCD\xCD\xBB art\r\n";
  const std::string zip = area + "ART.ZIP";
  ASSERT_TRUE(writeZip(zip, {{"FILE_ID.DIZ", hostile}}));
  typeAreaAndFile(zip);
  PtySession& pty = run.pty();
  const std::size_t outputBefore = pty.rawOutput().size();
  pty.send(key::alt('d'));
  ASSERT_TRUE(pty.waitForText("HACKED", SCREEN_WAIT)) << pty.screenText();
  pty.send(key::TAB);  // from Desc, where the import left the focus, to the long description
  pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
  pty.send(key::alt('d'));
  // Both descriptions show the file's text: its first line twice.
  ASSERT_TRUE(pty.waitUntil(
      [&] {
        int rows = 0;
        for (const auto& line : pty.screenRows())
          rows += line.find("HACKED") != std::string::npos ? 1 : 0;
        return rows == 2;
      },
      SCREEN_WAIT))
      << pty.screenText();
  pty.waitQuiet(milliseconds(200), SCREEN_WAIT);

  const std::string screen = pty.screenText();
  EXPECT_NE(screen.find("Quarn Hatch"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Cancel"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\u2190[2J"), std::string::npos) << "ESC shown as its CP437 glyph\n"
                                                         << screen;
  EXPECT_NE(screen.find("\u2554\u2550\u2550\u2557 art"), std::string::npos) << "CP437 art shown\n"
                                                                            << screen;
  EXPECT_EQ(pty.title(), "Velmo");
  const std::string written = pty.rawOutput().substr(outputBefore);
  for (const char* sequence : {"\x1b[1;1HHACKED", "\x1b[31mRED", "\x1b]2;pwned", "\x1b[6n",
                               "\x1b"
                               "c"}) {
    EXPECT_EQ(written.find(sequence), std::string::npos)
        << "the file's sequence reached the terminal";
  }
  EXPECT_EQ(written.find("pwned\x07"), std::string::npos);

  confirm();
  ASSERT_EQ(run.jsonLines().size(), 1u) << run.transcript();
  // The request carries the file's bytes unchanged (the host shows them as CP437 glyphs).
  EXPECT_NE(run.jsonLines()[0].find("\u2190[2J\u2190[1;1HHACKED\u2190[31mRED"), std::string::npos)
      << run.jsonLines()[0];
}

// On a terminal whose locale is not UTF-8 the frame is drawn in ASCII, and no byte of a
// description reaches it raw: 0x9B is CSI to a terminal that reads 8-bit controls.
TEST_F(ImportRun, OutsideUtf8TheFrameIsAsciiAndEightBitBytesStayOff) {
  area = dir.mkdir("areas/files1");
  const std::string zip = area + "ART.ZIP";
  ASSERT_TRUE(writeZip(zip, {{"FILE_ID.DIZ",
                              "C1\x9b"
                              "2J\x1b[31mRED \xC9\xCD\xBB end\r\n"}}));
  HostRunOptions options{{"--area", "FILES1=" + area}};
  options.env = {{"LANG", "C"}, {"LC_ALL", "C"}};
  std::string error;
  ASSERT_TRUE(run.start(options, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(pty.waitForText("Quarn Hatch", SCREEN_WAIT)) << pty.screenText();
  pty.waitQuiet(milliseconds(200), SCREEN_WAIT);
  EXPECT_EQ(pty.screenText().find("\u2500"), std::string::npos) << pty.screenText();
  EXPECT_NE(pty.screenText().find("+--"), std::string::npos) << pty.screenText();
  typeAreaAndFile(zip);
  const std::size_t before = pty.rawOutput().size();
  pty.send(key::alt('d'));
  ASSERT_TRUE(pty.waitForText(" end", SCREEN_WAIT)) << pty.screenText();
  pty.waitQuiet(milliseconds(200), SCREEN_WAIT);
  const std::string written = pty.rawOutput().substr(before);
  for (const char c : written) {
    ASSERT_LT(static_cast<unsigned char>(c), 0x80)
        << "an 8-bit byte reached a terminal that is not UTF-8";
  }
  EXPECT_EQ(written.find("\x1b[31mRED"), std::string::npos);
  confirm();
  ASSERT_EQ(run.jsonLines().size(), 1u) << run.transcript();
  EXPECT_NE(run.jsonLines()[0].find("C1\u00a2"
                                    "2J\u2190[31mRED \u2554\u2550\u2557 end"),
            std::string::npos)
      << "the request keeps the file's bytes: " << run.jsonLines()[0];
}

// velmo-host --demo, as the first command of the guide runs it: the demo's areas, a bare file
// name in the working directory, its FILES.BBS entry and its FILE_ID.DIZ.
TEST(Demo, ARequestFromTheDemoTree) {
  ScratchDir dir;
  PtyOptions o;
  o.argv = {VELMO_HOST_BIN,    "--demo",       "--out",
            dir / "out.jsonl", "--transcript", dir / "transcript.txt"};
  PtySession pty;
  std::string error;
  ASSERT_TRUE(pty.start(o, error)) << error;
  // The demo first says where its files are and waits for Enter.
  ASSERT_TRUE(pty.waitForText("press Enter to open the dialog", SCREEN_WAIT)) << pty.screenText();
  EXPECT_TRUE(pty.find("velmo-host: the demo's files to hatch are in ").first >= 0)
      << pty.screenText();
  pty.send(key::ENTER);
  ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
  std::string keys = "SOFTWARE";
  keys += key::TAB;
  keys += key::TAB;
  keys += "VELMO10.ZIP";
  pty.send(keys);
  ASSERT_TRUE(pty.waitForText("VELMO10.ZIP", SCREEN_WAIT)) << pty.screenText();
  pty.send(key::alt('b'));
  ASSERT_TRUE(pty.waitForText("Velmo 1.0 - the interactive hatch front end", SCREEN_WAIT))
      << pty.screenText();
  pty.send(key::TAB);  // from Desc to the long description
  pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
  pty.send(key::alt('d'));
  ASSERT_TRUE(
      pty.waitForText("\u2551  \u2588\u2588  Velmo 1.0  \u2592\u2592\u2591\u2591", SCREEN_WAIT))
      << pty.screenText();
  pty.send(key::alt('o'));
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, 0) << pty.screenText();
  const auto json = lines(readFile(dir / "out.jsonl"));
  ASSERT_EQ(json.size(), 1u) << readFile(dir / "transcript.txt");
  EXPECT_NE(
      json[0].find(
          "/new/VELMO10.ZIP\",\"replaces\":\"\","
          "\"shortDesc\":\"Velmo 1.0 - the interactive hatch front end Composes hatch requests for "
          "QUARN, imports FILE_ID.DIZ, FILES.BBS and text files.\""),
      std::string::npos)
      << json[0];
  EXPECT_EQ(json[0].rfind("{\"area\":\"SOFTWARE\",\"file\":\"/", 0), 0u)
      << "the path absolute: " << json[0];
  EXPECT_NE(json[0].find("\"longDesc\":\"\u2554\u2550"), std::string::npos) << json[0];
  EXPECT_NE(
      json[0].find("\\n The interactive hatch front end of\\n the QUARN file-echo processor.\\n"),
      std::string::npos)
      << json[0];
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
}

}  // namespace
}  // namespace e2e
