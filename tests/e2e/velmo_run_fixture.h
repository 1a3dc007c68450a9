// A run of velmo under velmo-host on a pseudo-terminal: a scratch tree with the areas, the
// host's JSON lines and transcript, and velmo's own standard error kept apart from the host's.
#pragma once

#include <string>
#include <vector>

#include "tests/common/pty_session_fixture.h"
#include "tests/common/temp_tree_fixture.h"

namespace e2e {

inline constexpr milliseconds SCREEN_WAIT{8000};
inline constexpr milliseconds EXIT_WAIT{10000};
// velmo-host's exit status for a run that ended normally with nothing hatched.
inline constexpr int EXIT_NOTHING_HATCHED = 6;

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
std::vector<std::string> lines(const std::string& text);

// A directory removed with everything in it at the end of the test, with the host's work
// folder "work" made in it.
class ScratchDir : public velmo_test::TempTree {
 public:
  ScratchDir() { addDirectory("work"); }
  // Makes the directory `name` (with its parents) and returns its path with a final "/".
  std::string mkdir(const std::string& name) const { return addDirectory(name); }
};

struct HostRunOptions {
  std::vector<std::string> hostArgs;  // velmo-host's options, before the program
  int cols = 100;
  int rows = 30;
  // velmo's standard error into a file of its own (through a shell that execs velmo), so that
  // it can be told from the host's notes; false: both on the terminal.
  bool velmoStderrApart = true;
  // The parent's pipes handed over as descriptors 0 and 1 (the numbers given are "0 1").
  bool pipesOnStandardHandles = false;
  std::vector<std::pair<std::string, std::string>> env;
  // velmo-host started by a shell with job control, as an operator's shell starts it: the run
  // has a process group of its own beside the shell's, so that a stop is not discarded as it
  // is in a process group without such a shell (an orphaned one).
  bool jobControlShell = false;
  // With jobControlShell: when the run stops, the shell takes the terminal back, waits for a
  // line written to this FIFO and then brings the run back with fg, as an operator does.
  std::string resumeFifo;
  // velmo-host started inside "work" without --workdir, as an operator starts it in the folder
  // of the new files.
  bool startedInWorkdir = false;
};

// velmo-host --out, --transcript and --workdir (or started in "work") in the scratch tree,
// starting velmo.
class HostRun {
 public:
  explicit HostRun(const ScratchDir& dir) : dir_(dir) {}
  bool start(const HostRunOptions& options, std::string& error);

  PtySession& pty() { return pty_; }
  std::string workdir() const { return dir_ / "work"; }
  std::string transcript() const { return readFile(dir_ / "transcript.txt"); }
  // The transcript's message and reply lines ("> ..." and "< ..."), without the events.
  std::vector<std::string> exchange() const;
  std::vector<std::string> jsonLines() const { return lines(readFile(dir_ / "out.jsonl")); }
  std::string velmoStderr() const { return readFile(dir_ / "velmo.err"); }

 private:
  const ScratchDir& dir_;
  PtySession pty_;
};

// The velmo process of a run started on `pty` (a descendant of the program started there),
// or -1.
pid_t velmoProcess(const PtySession& pty);
// Waits until process `pid` is stopped (true) or `timeout` passed.
bool waitStopped(pid_t pid, milliseconds timeout = SCREEN_WAIT);

// Compares `screen` with the reviewed snapshot tests/e2e/golden/`name`; VELMO_UPDATE_GOLDEN=1
// writes it anew instead.
void expectGoldenScreen(const std::string& name, const std::string& screen);
// Waits (up to SCREEN_WAIT) for the screen to equal that snapshot, then compares it.
void expectGoldenScreenSoon(PtySession& pty, const std::string& name);

// The dialog is up when its title and its last button are painted.
bool waitForDialog(PtySession& pty, milliseconds timeout = SCREEN_WAIT);

// The texts of one request as the operator types them.
struct Typed {
  std::string area;
  int typeMoves = 0;  // 0 keeps Copy; 1 checks Move, 2 Normal (Right, then Space)
  std::string file, replaces, shortDesc;
  std::vector<std::string> longLines;  // typed with Enter between them
};

// With the focus in the area box of a request just shown, types every field in the dialog's
// tab order (area, hatch type, File, Repl, Desc, long description) and waits until the last
// typed text is on screen. The focus ends in the long description. false when the screen
// never showed it (or the program ended).
bool typeRequest(PtySession& pty, const Typed& request);

// Presses a button by its mnemonic (Alt+letter) and waits for `expect` on screen.
bool press(PtySession& pty, char mnemonic, const std::string& expect,
           milliseconds timeout = SCREEN_WAIT);

// The position field's text for request `index` of `count`.
std::string position(int index, int count);

// A ZIP archive with the given members, written through libarchive.
bool writeZip(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& members);

// The JSON line velmo-host writes for an accepted request with plain ASCII texts.
std::string jsonLine(const std::string& area, const std::string& file, const std::string& replaces,
                     const std::string& shortDesc, const std::string& longDesc,
                     const std::string& type, bool noloc);

}  // namespace e2e
