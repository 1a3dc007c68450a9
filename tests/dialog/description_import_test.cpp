// Description import: the File check, the target by where the operator was, FILE_ID.DIZ with
// each extraction status, the file's deletion, FILES.BBS next to the file or in the current
// directory, any text file, and how the text is read (CR LF, Ctrl-Z, NUL, capacity).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "dialog/dialog_commands.h"
#include "dialog/hatchdlg.h"
#include "link/commands.h"
#include "platform/dos/dos.h"
#include "tests/common/temp_tree_fixture.h"
#include "tests/dialog/dialog_harness_fixture.h"

namespace {

using velmo_test::DialogHarness;
using velmo_test::ParentConfig;
using velmo_test::TempTree;

// Phase and command number as they appear in the parent's command sequence; extractions() counts
// exact matches of this pair.
constexpr std::pair<int, int> EXTRACT_DIZ{1, 6};

// The program's current directory for one test: File_Id.Diz and bare FILES.BBS names live
// there.
class InDirectory {
 public:
  // The old directory is saved in the initializer list, before the body changes it. A directory
  // that doesn't exist makes current_path() throw, so the test fails here instead of running in
  // the wrong place.
  explicit InDirectory(const std::string& directory) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
  }
  // Uses the error_code overload because a destructor must not throw; if the old directory can't
  // be entered again, the failure is dropped.
  ~InDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  // A copy would restore the directory a second time, possibly after another test had changed it.
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

// Counts the retries' sleeps instead of sleeping.
int sleeps = 0;
// Ignores the requested time and returns at once, so a test that goes through many retries takes
// no real time.
void countSleep(ULONG) { ++sleeps; }

// Holds the sleeper for one scope. Installing it hands back the one in force, which the destructor
// puts back, so later tests sleep as before.
class SleepCounter {
 public:
  // The count restarts with each SleepCounter, so `sleeps` belongs to the newest one and must be
  // checked before another is made.
  SleepCounter() : previous_(dosSetSleeper(countSleep)) { sleeps = 0; }
  ~SleepCounter() { dosSetSleeper(previous_); }
  SleepCounter(const SleepCounter&) = delete;
  SleepCounter& operator=(const SleepCounter&) = delete;

 private:
  DosSleeper previous_;
};

// Follows symbolic links, so a dangling link counts as absent; a test that asks about the entry
// itself has to use lstat().
bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Counts over the parent's whole sequence, from the start of the run, not since the last press.
std::size_t extractions(DialogHarness& h) {
  const auto all = h.parent().commandSequence();
  return static_cast<std::size_t>(std::count(all.begin(), all.end(), EXTRACT_DIZ));
}

// Sets the answer in advance; the responder runs later, when the dialog opens its file dialog. It
// therefore captures the path by value, as the caller's string may be gone by then. snprintf cuts
// a path that is too long and still ends it with a NUL.
void answerFileDialog(LONG lReturn, const std::string& path) {
  pm::setFileDialogResponder([lReturn, path](FILEDLG& fd) -> HWND {
    fd.lReturn = lReturn;
    std::snprintf(fd.szFullFile, sizeof fd.szFullFile, "%s", path.c_str());
    return 1;
  });
}

// Presses the import button the way the operator does: the focus leaves `from` for it.
void pressFrom(DialogHarness& h, ULONG from, USHORT button) {
  // Both focus changes are needed: the import picks its target from the field that lost the focus
  // to the button, so `from` must really hold it first. The command alone would use whatever field
  // had the focus before.
  WinSetFocus(HWND_DESKTOP, h.item(from));
  WinSetFocus(HWND_DESKTOP, h.item(button));
  h.command(button);
}

// A tree with an archive to describe, its FILES.BBS, and a text file; the current directory
// is the tree's root.
struct Scene {
  // The member order matters: `cwd` needs the tree's path, and since members are destroyed in
  // reverse, the old current directory is back before the tree goes away.
  TempTree tree;
  std::string archive = tree.addFile("in/new.zip", "PK");
  std::string directory = tree.addDirectory("in/sub");
  InDirectory cwd{tree.path("")};
  // The harness takes this by value, so a test must replace a callback before it makes the
  // harness. The fields below can change later, as the callback reads them through `this` when it
  // is called.
  ParentConfig config;
  std::string dizText = "line one\r\nline two\r\n";
  unsigned char dizStatus = DIZ_OK;
  std::string dizName = "File_Id.Diz";
  std::vector<std::string> extracted;  // paths the parent was asked to extract from

  // The callback captures `this`, so a Scene must stay where it was made. The list spells the
  // archive NEW.ZIP while the file is new.zip, so a match has to ignore letter case; the second
  // line, indented by 31 blanks, continues the description.
  Scene() {
    tree.addFile("in/Files.Bbs", "NEW.ZIP First\n" + std::string(31, ' ') + "second\n");
    config.extractDiz = [this](const std::string& path) -> std::uint8_t {
      extracted.push_back(path);
      // A file appears only with an OK status and a name; clearing dizName plays a parent that
      // reports success but leaves nothing behind.
      if (dizStatus == DIZ_OK && !dizName.empty()) {
        tree.addFile(dizName, dizText);
      }
      return dizStatus;
    };
  }
  // The path has this one spelling whatever dizName holds; a test with another spelling builds its
  // own path.
  std::string diz() const { return tree.path("File_Id.Diz"); }
};

// Puts recognisable texts into both descriptions, in the controls and in the request.
void seed(DialogHarness& h) {
  // Four different texts, so a check can tell a changed control from a changed request field, and
  // short from long. The request is reached through the open dialog's state, so this belongs
  // inside a then() step.
  h.setText(EF_DESC, "typed short");
  h.setLongText("typed long");
  HatchRequest& request = h.state().current->request;
  std::strcpy(request.shortDesc, "field short");
  std::strcpy(request.longDesc, "field long");
}

struct FileCheckCase {
  const char* name;
  USHORT button;
  const char* file;  // "" empty, "DIR" a directory, else a name under the tree
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; without it a failing case is printed as raw bytes.
void PrintTo(const FileCheckCase& c, std::ostream* os) { *os << c.name; }

class ImportFileCheck : public ::testing::TestWithParam<FileCheckCase> {};

// Both buttons that need the File field refuse an empty name, a directory and a missing file in
// the same way, before anything is sent to the parent.
TEST_P(ImportFileCheck, NeedsAnExistingFileAndAsksNothingElse) {
  const FileCheckCase& c = GetParam();
  Scene s;
  DialogHarness h(s.config);
  h.then([&] {
    seed(h);
    const std::string file = std::strcmp(c.file, "DIR") == 0 ? s.directory
                             : c.file[0] == '\0'             ? std::string()
                                                             : s.tree.path(c.file);
    h.setText(EF_FILE, file);
    pm::journal().clear();
    // Taken just before the press, so an equal size afterwards proves that no request of any kind
    // went out, not just no extraction.
    const std::size_t before = h.parent().commandSequence().size();
    pressFrom(h, MLE_LONGDESC, c.button);
    EXPECT_EQ(h.parent().commandSequence().size(), before);
    EXPECT_EQ(pm::journal().alarms, (std::vector<ULONG>{WA_ERROR}));
    ASSERT_EQ(pm::journal().messageBoxes.size(), 1u);
    const pm::MessageBoxRecord& box = pm::journal().messageBoxes[0];
    EXPECT_EQ(box.text, "File not found");
    EXPECT_EQ(box.caption, "Hatch Error");
    EXPECT_EQ(box.style, 71u);
    EXPECT_EQ(box.owner, h.hwnd());
    // The focus goes to the field to correct, not back to the long description the operator came
    // from.
    EXPECT_EQ(h.focus(), h.item(EF_FILE));
    // The typed name reaches the request even though the check rejects it; the two descriptions
    // stay as they were.
    EXPECT_EQ(std::string(h.state().current->request.file), file);
    EXPECT_EQ(h.text(EF_DESC), "typed short");
    EXPECT_EQ(h.longText(), "typed long");
    EXPECT_STREQ(h.state().current->request.shortDesc, "field short");
    EXPECT_STREQ(h.state().current->request.longDesc, "field long");
  });
  // The steps above are only queued; they run inside run(), which ends at this close. The lambdas
  // may capture locals by reference because run() returns before those go out of scope.
  h.thenClose();
  h.run();
  h.deliver();
}

INSTANTIATE_TEST_SUITE_P(BothButtons, ImportFileCheck,
                         ::testing::Values(FileCheckCase{"DizEmpty", PB_ARCDIZ, ""},
                                           FileCheckCase{"DizDirectory", PB_ARCDIZ, "DIR"},
                                           FileCheckCase{"DizMissing", PB_ARCDIZ, "in/missing.zip"},
                                           FileCheckCase{"BbsEmpty", PB_FILESBBS, ""},
                                           FileCheckCase{"BbsDirectory", PB_FILESBBS, "DIR"},
                                           FileCheckCase{"BbsMissing", PB_FILESBBS,
                                                         "in/missing.zip"}),
                         [](const ::testing::TestParamInfo<FileCheckCase>& param) {
                           return std::string(param.param.name);
                         });

struct SourceCase {
  const char* name;
  USHORT button;
  ULONG from;  // the field the operator left for the button
  bool toLong;
  std::string shown;  // the control's text afterwards
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class ImportSource : public ::testing::TestWithParam<SourceCase> {};

// One import per case: the chosen description changes in both control and request, and the other
// keeps both of its seeded texts.
TEST_P(ImportSource, FillsTheTargetAndPutsTheFocusThere) {
  const SourceCase& c = GetParam();
  Scene s;
  // Holds the same text as the Scene's dizText, so the DIZ and text file cases share their
  // expected strings.
  const std::string textFile = s.tree.addFile("notes.txt", "line one\r\nline two\r\n");
  DialogHarness h(s.config);
  // Installed for every case, but only PB_FILE opens a file dialog, so the other buttons never use
  // it.
  answerFileDialog(DID_OK, textFile);
  h.then([&] {
    seed(h);
    h.setText(EF_FILE, s.archive);
    pm::journal().clear();
    pressFrom(h, c.from, c.button);
    EXPECT_TRUE(pm::journal().messageBoxes.empty());
    // The focus moves from the button to the field that was filled. For a start in some other
    // field, such as EF_REPL, that is the short description, not the field left.
    EXPECT_EQ(h.focus(), h.item(c.toLong ? MLE_LONGDESC : EF_DESC));
    const HatchRequest& request = h.state().current->request;
    if (c.toLong) {
      EXPECT_EQ(h.longText(), c.shown);
      EXPECT_EQ(std::string(request.longDesc), c.shown);
      EXPECT_EQ(h.text(EF_DESC), "typed short");
      EXPECT_STREQ(request.shortDesc, "field short");
    } else {
      EXPECT_EQ(h.text(EF_DESC), c.shown);
      EXPECT_EQ(std::string(request.shortDesc), c.shown);
      EXPECT_EQ(h.longText(), "typed long");
      EXPECT_STREQ(request.longDesc, "field long");
    }
  });
  h.thenClose();
  h.run();
  h.deliver();
  // Checked after the run. Only the DIZ button asks the parent to extract, exactly once and with
  // the path from the File field.
  if (c.button == PB_ARCDIZ) {
    EXPECT_EQ(s.extracted, (std::vector<std::string>{s.archive}));
    EXPECT_FALSE(exists(s.diz())) << "File_Id.Diz is deleted after reading";
  } else {
    EXPECT_TRUE(s.extracted.empty());
  }
  if (c.button == PB_FILE) {
    ASSERT_EQ(pm::journal().fileDialogs.size(), 1u);
    // The record shows the dialog as it was opened, with the "*" pattern, not the path the
    // responder put in its place.
    EXPECT_STREQ(pm::journal().fileDialogs[0].szFullFile, "*");
    EXPECT_STREQ(pm::journal().fileDialogs[0].pszTitle, "Choose a File");
    EXPECT_EQ(pm::journal().fileDialogs[0].fl, 0x101u);
  }
}

// Leaving MLE_LONGDESC fills the long description; the other start fields here fill the short one.
// The short one turns each line end into a blank, so "line one\r\nline two\r\n" becomes "line one
// line two " with its last blank kept. A FILES.BBS text has no line end after its last line, hence
// "First second", and the continuation's indent is gone.
INSTANTIATE_TEST_SUITE_P(
    EachSourceEachTarget, ImportSource,
    ::testing::Values(
        SourceCase{"DizShort", PB_ARCDIZ, EF_DESC, false, "line one line two "},
        SourceCase{"DizLong", PB_ARCDIZ, MLE_LONGDESC, true, "line one\nline two\n"},
        SourceCase{"DizFromAnotherField", PB_ARCDIZ, EF_REPL, false, "line one line two "},
        SourceCase{"BbsShort", PB_FILESBBS, EF_FILE, false, "First second"},
        SourceCase{"BbsLong", PB_FILESBBS, MLE_LONGDESC, true, "First\nsecond"},
        SourceCase{"TextFileShort", PB_FILE, CB_AREA, false, "line one line two "},
        SourceCase{"TextFileLong", PB_FILE, MLE_LONGDESC, true, "line one\nline two\n"}),
    [](const ::testing::TestParamInfo<SourceCase>& param) {
      return std::string(param.param.name);
    });

// The first import puts the focus on its target, and that focus alone decides the second target.
// pressFrom() would hide this by setting the start field itself, so the second press is written
// out.
TEST(ImportDescription, TheSameTargetIsChosenAgainFromTheFocusTheImportLeft) {
  Scene s;
  DialogHarness h(s.config);
  h.then([&] {
    seed(h);
    h.setText(EF_FILE, s.archive);
    pressFrom(h, MLE_LONGDESC, PB_FILESBBS);
    EXPECT_EQ(h.focus(), h.item(MLE_LONGDESC));
    // The operator presses another import button straight away.
    WinSetFocus(HWND_DESKTOP, h.item(PB_ARCDIZ));
    h.command(PB_ARCDIZ);
    // The second import replaces the "First\nsecond" of the first instead of adding to it.
    EXPECT_EQ(h.longText(), "line one\nline two\n");
    EXPECT_EQ(h.text(EF_DESC), "typed short");
  });
  h.thenClose();
  h.run();
  h.deliver();
}

// The upper case name is another file on a case-sensitive file system, so both the reading and the
// deletion must find it by ignoring case.
TEST(ImportDescription, AnUpperCaseDizIsReadAndDeleted) {
  Scene s;
  s.dizName = "FILE_ID.DIZ";
  s.dizText = "UPPER";
  DialogHarness h(s.config);
  h.then([&] {
    h.setText(EF_FILE, s.archive);
    pressFrom(h, EF_DESC, PB_ARCDIZ);
    EXPECT_EQ(h.text(EF_DESC), "UPPER");
  });
  h.thenClose();
  h.run();
  h.deliver();
  EXPECT_FALSE(exists(s.tree.path("FILE_ID.DIZ")));
}

struct StatusCase {
  int status;
  const char* text;
};

class ImportDizStatus : public ::testing::TestWithParam<StatusCase> {};

// Any status but OK ends the import before the file is looked at: a warning, the focus back on the
// target, and both texts kept.
TEST_P(ImportDizStatus, WarnsAndLeavesEverythingAsItWas) {
  const StatusCase& c = GetParam();
  Scene s;
  // With this status the Scene's callback writes nothing, so a File_Id.Diz seen later can only be
  // the stale one.
  s.dizStatus = static_cast<unsigned char>(c.status);
  // A stale File_Id.Diz is nobody's business after a failed extraction.
  s.tree.addFile("File_Id.Diz", "stale");
  DialogHarness h(s.config);
  h.then([&] {
    seed(h);
    h.setText(EF_FILE, s.archive);
    pm::journal().clear();
    pressFrom(h, MLE_LONGDESC, PB_ARCDIZ);
    EXPECT_EQ(pm::journal().alarms, (std::vector<ULONG>{WA_WARNING}));
    ASSERT_EQ(pm::journal().messageBoxes.size(), 1u);
    const pm::MessageBoxRecord& box = pm::journal().messageBoxes[0];
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.caption, "Hatch Warning");
    EXPECT_EQ(box.style, 39u);
    EXPECT_EQ(box.owner, h.hwnd());
    EXPECT_EQ(box.id, 0u);
    EXPECT_EQ(h.focus(), h.item(MLE_LONGDESC));
    EXPECT_EQ(h.longText(), "typed long");
    EXPECT_STREQ(h.state().current->request.longDesc, "field long");
    // A failed extraction is not asked for again.
    EXPECT_EQ(extractions(h), 1u);
  });
  h.thenClose();
  h.run();
  h.deliver();
  // The deletion belongs to a successful extraction; after a failure the stale file stays.
  EXPECT_TRUE(exists(s.diz()));
}

// Three codes have texts of their own. The rest share "Unknown Error", tried below them (0 to 2),
// above them (7) and at the largest value a byte holds (255).
INSTANTIATE_TEST_SUITE_P(
    Statuses, ImportDizStatus,
    ::testing::Values(StatusCase{3, "Error trying to UnArchive"},
                      StatusCase{4, "File_Id.Diz not found"}, StatusCase{5, "Unknown Archive Type"},
                      StatusCase{0, "Unknown Error"}, StatusCase{1, "Unknown Error"},
                      StatusCase{2, "Unknown Error"}, StatusCase{7, "Unknown Error"},
                      StatusCase{255, "Unknown Error"}));

// Expects the journal to have been cleared just before the press. A failed ASSERT leaves only this
// helper, so the caller's later checks still run.
void expectCannotOpen(DialogHarness& h, ULONG target) {
  EXPECT_EQ(pm::journal().alarms, (std::vector<ULONG>{WA_WARNING}));
  ASSERT_EQ(pm::journal().messageBoxes.size(), 1u);
  const pm::MessageBoxRecord& box = pm::journal().messageBoxes[0];
  EXPECT_EQ(box.text, "Cannot open file");
  EXPECT_EQ(box.caption, "Hatch Warning");
  EXPECT_EQ(box.style, 39u);
  EXPECT_EQ(box.owner, h.hwnd());
  EXPECT_EQ(h.focus(), h.item(target));
}

// Unlike a failed status, an OK without a readable file empties the target, in the control and in
// the request; the other description is untouched.
TEST(ImportDescription, DizOkWithoutTheFileEmptiesTheTarget) {
  Scene s;
  s.dizName.clear();  // the parent says OK but leaves no file
  // ULONG{} gives both values one type, which the braced list needs. Each round makes its own
  // harness, while the Scene and its tree are shared.
  for (const ULONG from : {ULONG{EF_DESC}, ULONG{MLE_LONGDESC}}) {
    DialogHarness h(s.config);
    h.then([&] {
      seed(h);
      h.setText(EF_FILE, s.archive);
      pm::journal().clear();
      pressFrom(h, from, PB_ARCDIZ);
      expectCannotOpen(h, from);
      const HatchRequest& request = h.state().current->request;
      if (from == MLE_LONGDESC) {
        EXPECT_EQ(h.longText(), "");
        EXPECT_STREQ(request.longDesc, "");
        EXPECT_EQ(h.text(EF_DESC), "typed short");
      } else {
        EXPECT_EQ(h.text(EF_DESC), "");
        EXPECT_STREQ(request.shortDesc, "");
        EXPECT_EQ(h.longText(), "typed long");
      }
    });
    h.thenClose();
    h.run();
    h.deliver();
  }
}

// The lock is held through the whole run, so each attempt to open fails and the import gives up.
// It then ends like a missing file: a warning and an empty target.
TEST(ImportDescription, ALockedDizIsRetriedThenReportedAndStillDeleted) {
  Scene s;
  SleepCounter counter;
  int lockFd = -1;
  // Replaces the Scene's callback, so `extracted` stays empty here. It is set before the harness
  // copies the configuration.
  s.config.extractDiz = [&](const std::string&) -> std::uint8_t {
    s.tree.addFile("File_Id.Diz", "locked text");
    // A flock lock belongs to the open file, not to the process, so this descriptor blocks another
    // open even within the same process. O_CLOEXEC keeps it out of programs started meanwhile,
    // which would otherwise hold the lock longer.
    lockFd = ::open(s.diz().c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(::flock(lockFd, LOCK_EX | LOCK_NB), 0);
    return DIZ_OK;
  };
  DialogHarness h(s.config);
  h.then([&] {
    seed(h);
    h.setText(EF_FILE, s.archive);
    pm::journal().clear();
    pressFrom(h, EF_DESC, PB_ARCDIZ);
    expectCannotOpen(h, EF_DESC);
    EXPECT_EQ(h.text(EF_DESC), "");
    EXPECT_STREQ(h.state().current->request.shortDesc, "");
  });
  h.thenClose();
  h.run();
  h.deliver();
  // The first attempt has no sleep before it, so 16 attempts give 15 sleeps.
  EXPECT_EQ(sleeps, 15) << "15 retries one second apart, 16 attempts";
  EXPECT_FALSE(exists(s.diz())) << "the deletion is tried whether or not the file opened";
  // Still -1 if the callback never ran. Closing comes after the checks, so the deletion is seen to
  // work while the lock is held.
  if (lockFd >= 0) {
    ::close(lockFd);
  }
}

// What an unpacker may leave as File_Id.Diz besides a regular file of its own (a hard link
// is a second name of a file from anywhere, whose mode it shares). None of it is read:
// "Cannot open file", the target emptied, no retries (it is no refusal that waiting could
// end), the mode of whatever a link points to unchanged, and the entry itself deleted; a
// directory is left alone. A regular file is read and deleted in any letter case.
enum class DizKind {
  Regular,
  LinkToFile,
  HardLinkToFile,
  DanglingLink,
  LinkToDirectory,
  LinkToDevice,
  Fifo,
  Directory
};

struct DizEntryCase {
  const char* name;
  DizKind kind;
  const char* entry;   // the name the entry gets in the current directory
  const char* device;  // LinkToDevice: what the link points to
};

void PrintTo(const DizEntryCase& c, std::ostream* os) { *os << c.name; }

class ImportDizEntry : public ::testing::TestWithParam<DizEntryCase> {};

// The callback makes the entry at the moment of extraction, as an unpacker would; the checks after
// the run look at the entry and at what it pointed to.
TEST_P(ImportDizEntry, OnlyARegularFileIsReadAndTheEntryItselfIsDeleted) {
  const DizEntryCase& c = GetParam();
  Scene s;
  SleepCounter counter;
  // A second tree, so that link targets lie outside the directory the import works in.
  TempTree outside;
  const std::string secret = outside.addFile("secret.txt", "SECRET");
  const std::string elsewhere = outside.addDirectory("dir");
  // Read-only for everyone, so a mode change made through a link would show in the check at the
  // end.
  ASSERT_EQ(::chmod(secret.c_str(), 0444), 0);
  const std::string entry = s.tree.path(c.entry);
  s.config.extractDiz = [&](const std::string&) -> std::uint8_t {
    // Stays 0 for the two kinds made by the tree itself; the system calls overwrite it, and one
    // check after the switch covers them all.
    int made = 0;
    switch (c.kind) {
      case DizKind::Regular:
        s.tree.addFile(c.entry, "REGULAR");
        break;
      case DizKind::LinkToFile:
        made = ::symlink(secret.c_str(), entry.c_str());
        break;
      case DizKind::HardLinkToFile:
        // A hard link can't cross file systems, so both trees must be on the same one, or this
        // fails with EXDEV.
        made = ::link(secret.c_str(), entry.c_str());
        break;
      case DizKind::DanglingLink:
        // gone.txt is never made, so the link points to nothing.
        made = ::symlink(outside.path("gone.txt").c_str(), entry.c_str());
        break;
      case DizKind::LinkToDirectory:
        made = ::symlink(elsewhere.c_str(), entry.c_str());
        break;
      case DizKind::LinkToDevice:
        made = ::symlink(c.device, entry.c_str());
        break;
      case DizKind::Fifo:
        made = ::mkfifo(entry.c_str(), 0644);  // no writer: an open that waited would hang
        break;
      case DizKind::Directory:
        s.tree.addDirectory(c.entry);
        break;
    }
    EXPECT_EQ(made, 0) << std::strerror(errno);
    return DIZ_OK;
  };
  DialogHarness h(s.config);
  h.then([&] {
    seed(h);
    h.setText(EF_FILE, s.archive);
    pm::journal().clear();
    pressFrom(h, EF_DESC, PB_ARCDIZ);
    if (c.kind == DizKind::Regular) {
      EXPECT_TRUE(pm::journal().messageBoxes.empty());
      EXPECT_EQ(h.text(EF_DESC), "REGULAR");
    } else {
      expectCannotOpen(h, EF_DESC);
      EXPECT_EQ(h.text(EF_DESC), "");
      EXPECT_STREQ(h.state().current->request.shortDesc, "");
    }
  });
  h.thenClose();
  h.run();
  h.deliver();
  EXPECT_EQ(sleeps, 0) << "neither the open nor the deletion is retried";
  struct stat after {};
  // lstat() looks at the entry itself. exists() would call a dangling link absent even if it had
  // not been deleted.
  const bool left = ::lstat(entry.c_str(), &after) == 0;
  if (c.kind == DizKind::Directory) {
    EXPECT_TRUE(left && S_ISDIR(after.st_mode)) << "a directory is not deleted";
  } else {
    EXPECT_FALSE(left) << "the entry itself is deleted";
  }
  struct stat target {};
  // For the hard link, this shows that only the second name was removed and the file lives on
  // under its first.
  ASSERT_EQ(::stat(secret.c_str(), &target), 0) << "what a link points to stays";
  // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
  EXPECT_EQ(target.st_mode & 07777, 0444u) << "and keeps its mode";
  EXPECT_TRUE(exists(elsewhere));
  // Cases without a device check /dev/null, so the same lines serve all kinds; the device must
  // still be a character device.
  ASSERT_EQ(::stat(c.device != nullptr ? c.device : "/dev/null", &target), 0);
  EXPECT_TRUE(S_ISCHR(target.st_mode));
}

// The two devices would go wrong differently if read: /dev/null gives an empty text, so only the
// warning shows the refusal, while /dev/zero never ends.
INSTANTIATE_TEST_SUITE_P(
    Entries, ImportDizEntry,
    ::testing::Values(
        DizEntryCase{"RegularAsSpelled", DizKind::Regular, "File_Id.Diz", nullptr},
        DizEntryCase{"RegularLowerCase", DizKind::Regular, "file_id.diz", nullptr},
        DizEntryCase{"RegularUpperCase", DizKind::Regular, "FILE_ID.DIZ", nullptr},
        DizEntryCase{"LinkToAFileOutside", DizKind::LinkToFile, "File_Id.Diz", nullptr},
        DizEntryCase{"UpperCaseLinkToAFileOutside", DizKind::LinkToFile, "FILE_ID.DIZ", nullptr},
        DizEntryCase{"HardLinkToAFileOutside", DizKind::HardLinkToFile, "File_Id.Diz", nullptr},
        DizEntryCase{"DanglingLink", DizKind::DanglingLink, "FILE_ID.DIZ", nullptr},
        DizEntryCase{"LinkToADirectory", DizKind::LinkToDirectory, "File_Id.Diz", nullptr},
        DizEntryCase{"LinkToDevNull", DizKind::LinkToDevice, "File_Id.Diz", "/dev/null"},
        DizEntryCase{"LinkToDevZero", DizKind::LinkToDevice, "FILE_ID.DIZ", "/dev/zero"},
        DizEntryCase{"Fifo", DizKind::Fifo, "File_Id.Diz", nullptr},
        DizEntryCase{"UpperCaseFifo", DizKind::Fifo, "FILE_ID.DIZ", nullptr},
        DizEntryCase{"Directory", DizKind::Directory, "File_Id.Diz", nullptr}),
    [](const ::testing::TestParamInfo<DizEntryCase>& param) {
      return std::string(param.param.name);
    });

struct TextCase {
  const char* name;
  // A std::string, not a char pointer, so that the content can hold a NUL.
  std::string content;
  ULONG from;
  std::string shown;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

std::string crlfLines(std::size_t characters) {
  // Lines of nine letters and CR LF: after the CRs are dropped, ten characters a line.
  std::string text;
  // Twice the wanted length leaves ample room for the dropped CRs. For 2100 the loop stops at 382
  // lines, 4202 bytes, which leave 3820 characters.
  while (text.size() < characters * 2) {
    text += "abcdefghi\r\n";
  }
  return text;
}

// Builds the expected text. CRs go first and the cut comes last, so `keep` counts the characters
// that remain: 1023 is 102 lines of ten and "abc", 2047 is 204 lines and "abcdefg". A text shorter
// than `keep` is returned whole.
std::string withoutCr(const std::string& text, std::size_t keep, bool linesToBlanks) {
  std::string out;
  for (const char ch : text) {
    if (ch != '\r') {
      out += linesToBlanks && ch == '\n' ? ' ' : ch;
    }
  }
  return out.substr(0, keep);
}

class ImportTextFile : public ::testing::TestWithParam<TextCase> {};

// The File field is left unset, as this import takes its path from the file dialog alone.
TEST_P(ImportTextFile, ReadsTheTextModeCharactersUpToTheCapacity) {
  const TextCase& c = GetParam();
  Scene s;
  const std::string path = s.tree.addFile("text.txt", c.content);
  DialogHarness h(s.config);
  answerFileDialog(DID_OK, path);
  h.then([&] {
    seed(h);
    pressFrom(h, c.from, PB_FILE);
    EXPECT_TRUE(pm::journal().messageBoxes.empty());
    if (c.from == MLE_LONGDESC) {
      EXPECT_EQ(h.longText(), c.shown);
    } else {
      EXPECT_EQ(h.text(EF_DESC), c.shown);
    }
  });
  h.thenClose();
  h.run();
  h.deliver();
}

// Objects at namespace scope in one file are initialised in order of definition, so this stands
// above the cases that use it.
const std::string longCrlf = crlfLines(2100);

// The literal after \x1A is split because d, e and f are hex digits and would join the escape. The
// NUL cases pass their length, 7 and 8, or std::string would stop at the NUL. The two long cases
// cut at different lengths, counted after the CRs are gone.
INSTANTIATE_TEST_SUITE_P(
    Contents, ImportTextFile,
    ::testing::Values(
        TextCase{"CtrlZEndsTheText",
                 std::string("abc\x1A"
                             "def"),
                 EF_DESC, "abc"},
        TextCase{"NulEndsTheShownText", std::string("abc\0def", 7), EF_DESC, "abc"},
        TextCase{"NulEndsTheShownLongText", std::string("ab\ncd\0ef", 8), MLE_LONGDESC, "ab\ncd"},
        TextCase{"EmptyFile", "", EF_DESC, ""},
        TextCase{"NoLineEndAtTheEnd", "one\r\ntwo", EF_DESC, "one two"},
        TextCase{"ShortCutAt1023", longCrlf, EF_DESC, withoutCr(longCrlf, 1023, true)},
        TextCase{"LongCutAt2047", longCrlf, MLE_LONGDESC, withoutCr(longCrlf, 2047, false)}),
    [](const ::testing::TestParamInfo<TextCase>& param) { return std::string(param.param.name); });

// An empty File field stops the other two imports with "File not found"; here the file dialog
// still opens. After a cancel the focus returns from the button to the description, with its texts
// kept.
TEST(ImportDescription, TheTextFileImportIgnoresTheFileFieldAndACancelChangesNothing) {
  Scene s;
  DialogHarness h(s.config);
  answerFileDialog(DID_CANCEL, "");
  h.then([&] {
    seed(h);
    h.setText(EF_FILE, "");
    pm::journal().clear();
    pressFrom(h, MLE_LONGDESC, PB_FILE);
    EXPECT_TRUE(pm::journal().messageBoxes.empty());
    EXPECT_TRUE(pm::journal().alarms.empty());
    EXPECT_EQ(pm::journal().fileDialogs.size(), 1u);
    EXPECT_EQ(h.focus(), h.item(MLE_LONGDESC));
    EXPECT_EQ(h.longText(), "typed long");
    EXPECT_STREQ(h.state().current->request.longDesc, "field long");
  });
  h.thenClose();
  h.run();
  h.deliver();
}

// The name has no directory part, so both the file and its list are looked for in the current
// directory, the tree's root. The list in in/ doesn't name BARE.ZIP.
TEST(ImportDescription, FilesBbsForABareNameIsTheCurrentDirectorysList) {
  Scene s;
  s.tree.addFile("BARE.ZIP", "PK");
  s.tree.addFile("FILES.BBS", "BARE.ZIP From the current directory\n");
  DialogHarness h(s.config);
  h.then([&] {
    h.setText(EF_FILE, "BARE.ZIP");
    pressFrom(h, EF_DESC, PB_FILESBBS);
    EXPECT_EQ(h.text(EF_DESC), "From the current directory");
  });
  h.thenClose();
  h.run();
  h.deliver();
}

// A name typed in a UTF-8 terminal is held as its UTF-8 bytes, so the FILES.BBS line that names
// the file by those bytes is the one found (and not one naming it in the code page's bytes).
TEST(ImportDescription, FilesBbsFindsATypedUtf8NameByItsBytes) {
  Scene s;
  // The dot after \xA9 ends the escape; a hex digit there would be taken into it.
  s.tree.addFile("uni/caf\xC3\xA9.zip", "PK");
  // The line in the code page's bytes comes first, so a search that took the two spellings as
  // equal would return the wrong description.
  s.tree.addFile("uni/FILES.BBS",
                 "caf\x82.zip The code page's spelling\n"
                 "caf\xC3\xA9.zip The file system's spelling\n");
  DialogHarness h(s.config);
  // The focus must be in the File field before the typed text arrives. Steps and input share one
  // queue, so their order here is the order they run in.
  h.then([&] { WinSetFocus(HWND_DESKTOP, h.item(EF_FILE)); });
  h.display().type(s.tree.path("uni/caf\xC3\xA9.zip"));
  h.then([&] {
    // Checks that the typed name is held byte for byte before the search relies on it.
    EXPECT_EQ(h.text(EF_FILE), s.tree.path("uni/caf\xC3\xA9.zip"));
    pressFrom(h, EF_DESC, PB_FILESBBS);
    EXPECT_EQ(h.text(EF_DESC), "The file system's spelling");
  });
  h.thenClose();
  h.run();
  h.deliver();
}

// Two ways to find nothing give the same warning: in/ has a list that doesn't name other.zip, and
// in/sub has no list at all. Unlike a File_Id.Diz that can't be opened, this keeps the target's
// text.
TEST(ImportDescription, DescriptionNotFoundKeepsBothTheControlAndTheField) {
  Scene s;
  const std::string unlisted = s.tree.addFile("in/other.zip", "PK");
  const std::string noList = s.tree.addFile("in/sub/lone.zip", "PK");
  for (const std::string& file : {unlisted, noList}) {
    for (const ULONG from : {ULONG{EF_DESC}, ULONG{MLE_LONGDESC}}) {
      DialogHarness h(s.config);
      h.then([&] {
        seed(h);
        h.setText(EF_FILE, file);
        // The journal outlives each harness, so without this the second round would also count the
        // boxes of the first.
        pm::journal().clear();
        pressFrom(h, from, PB_FILESBBS);
        EXPECT_EQ(pm::journal().alarms, (std::vector<ULONG>{WA_WARNING}));
        ASSERT_EQ(pm::journal().messageBoxes.size(), 1u);
        EXPECT_EQ(pm::journal().messageBoxes[0].text, "Description not found");
        EXPECT_EQ(pm::journal().messageBoxes[0].caption, "Hatch Warning");
        EXPECT_EQ(pm::journal().messageBoxes[0].style, 39u);
        EXPECT_EQ(h.focus(), h.item(from));
        EXPECT_EQ(h.text(EF_DESC), "typed short");
        EXPECT_EQ(h.longText(), "typed long");
        EXPECT_STREQ(h.state().current->request.shortDesc, "field short");
        EXPECT_STREQ(h.state().current->request.longDesc, "field long");
      });
      h.thenClose();
      h.run();
      h.deliver();
    }
  }
}

}  // namespace
