// PtySession: one program on a fresh pseudo-terminal, its output kept raw and rendered by
// libvterm, its input typed as an operator's keys, its end awaited with a bound.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

using std::chrono::milliseconds;

// The bytes a terminal sends for the keys the dialog's keyboard contract names.
namespace key {
inline constexpr std::string_view TAB = "\t";
inline constexpr std::string_view SHIFT_TAB = "\033[Z";
inline constexpr std::string_view ENTER = "\r";
inline constexpr std::string_view ESC = "\033";
inline constexpr std::string_view SPACE = " ";
inline constexpr std::string_view BACKSPACE = "\x7f";
inline constexpr std::string_view DELETE = "\033[3~";
inline constexpr std::string_view F3 = "\033OR";
inline constexpr std::string_view F4 = "\033OS";
inline constexpr std::string_view UP = "\033[A";
inline constexpr std::string_view DOWN = "\033[B";
inline constexpr std::string_view RIGHT = "\033[C";
inline constexpr std::string_view LEFT = "\033[D";
inline constexpr std::string_view HOME = "\033[H";
inline constexpr std::string_view END = "\033[F";
inline constexpr std::string_view ALT_F4 = "\033[1;3S";
// Alt+letter as terminals send it: ESC, then the letter.
std::string alt(char letter);
// Text wrapped in the bracketed-paste markers.
std::string paste(std::string_view text);
// A left click (press and release) at the 0-based screen cell, as SGR mouse reports.
std::string click(int row, int column);
}  // namespace key

struct PtyOptions {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH when it holds no "/"
  // Added to (or replacing in) the test's own environment. TERM defaults to xterm-256color
  // and LANG / LC_ALL to C.UTF-8 unless given here.
  std::vector<std::pair<std::string, std::string>> env;
  std::string cwd;  // empty: the test's own
  int cols = 100;
  int rows = 30;
  bool captureStderr = false;  // the child's fd 2 on a pipe of its own instead of the terminal
  std::vector<int> keepFds;    // descriptors of the test that the child inherits
};

// How one screen cell is drawn. Colours: -1 for the terminal's default, else the palette index
// (or 0x1000000 + RGB for direct colours).
struct CellStyle {
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  int fg = -1;
  int bg = -1;
  bool operator==(const CellStyle&) const = default;
};

struct ExitStatus {
  bool exited = false;    // ended by exit()
  int code = -1;          // exit code when `exited`
  int signal = 0;         // the signal that ended it, when it died of one
  bool timedOut = false;  // it was still running at the deadline and was killed
};

// Termios flags that a full-screen program changes and must put back.
struct TermModes {
  tcflag_t iflag = 0, oflag = 0, cflag = 0, lflag = 0;
  cc_t vmin = 0, vtime = 0;
  bool operator==(const TermModes&) const = default;
};
std::string describe(const TermModes& modes);

class PtySession {
 public:
  PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  // Kills a program still running (its whole process group) and reaps it.
  ~PtySession();

  // false, with `error` set, when the terminal or the process cannot be made.
  bool start(const PtyOptions& options, std::string& error);

  // false when the bytes could not all be written within a few seconds (the program does not
  // read its input) or the terminal is gone.
  bool send(std::string_view bytes);

  // Reads whatever the program wrote within `timeout` into the raw log and the screen;
  // returns at the first quiet moment after some output, or at the timeout.
  void pump(milliseconds timeout);

  // The screen as the operator sees it: one UTF-8 line per row, trailing blanks removed.
  std::vector<std::string> screenRows() const;
  std::string screenText() const;  // the rows joined by "\n"
  std::string row(int y) const;
  CellStyle style(int row, int column) const;
  // Row and column of the first occurrence of `text` on screen, or {-1, -1}.
  std::pair<int, int> find(std::string_view text) const;

  bool waitForText(std::string_view text, milliseconds timeout);
  bool waitUntil(const std::function<bool()>& done, milliseconds timeout);
  // Waits until the screen has not changed for `quiet` (or `timeout` passed).
  bool waitQuiet(milliseconds quiet, milliseconds timeout);

  // New terminal size: the kernel's window size (which sends SIGWINCH to the foreground
  // group) and the emulator's.
  void resize(int cols, int rows);

  const std::string& rawOutput() const { return raw_; }
  const std::string& stderrText() const { return stderr_; }
  int bells() const { return bells_; }
  const std::string& title() const { return title_; }
  pid_t pid() const { return pid_; }
  bool running() const { return running_; }
  // The terminal's foreground process group (read from the side the test holds), or -1.
  pid_t foregroundGroup() const;

  // Waits for the program to end; at the deadline it is killed (SIGKILL to its group), so a
  // test never hangs. Output written before the end is collected.
  ExitStatus waitExit(milliseconds timeout);
  void signal(int sig);  // to the started process only

  TermModes modesAtStart() const { return modesBefore_; }
  TermModes modesNow() const;  // of the terminal, read from the side the test holds
  // Puts the terminal's modes back to those at the start, as a shell does when it takes the
  // terminal back from a job that stopped.
  void restoreStartModes();
  // Takes what waits in the terminal's input queue for its next reader (the shell, once the
  // program has ended): typed bytes that the program left behind.
  std::string takePendingInput();
  // Writes to the terminal as another program on it would (a shell's prompt).
  void writeAsOtherProgram(std::string_view bytes);

 private:
  void feed(const char* bytes, std::size_t size);
  // Row y as UTF-8; with `columnOfByte`, the screen column of each byte.
  std::string rowWithColumns(int y, std::vector<int>* columnOfByte) const;
  void drainStderr();
  bool reap(int options);

  int master_ = -1;
  int slave_ = -1;  // kept open so that the terminal's modes outlive the program
  int errPipe_ = -1;
  pid_t pid_ = -1;
  bool running_ = false;
  ExitStatus status_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int cols_ = 0;
  int rows_ = 0;
  std::string raw_;
  std::string stderr_;
  std::string title_;
  int bells_ = 0;
  TermModes modesBefore_;
  termios termiosBefore_{};

  friend struct PtyCallbacks;
};

// What a full-screen program must leave behind: for every private mode it switched on (mouse
// reporting, bracketed paste, the alternate screen, application keys) its last word is "off",
// a hidden cursor is shown again, a changed title is given back, and the terminal's modes
// equal those at the start.
// Returns an empty string, or what was not given back.
std::string terminalGivenBackProblem(const PtySession& session);

// Private modes set and reset in `output`, in order: {mode number, true for set}.
std::vector<std::pair<int, bool>> privateModeChanges(std::string_view output);

}  // namespace e2e
