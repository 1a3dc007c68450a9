// PtySession: the pseudo-terminal, the child process, and the libvterm screen behind them.
#include "tests/common/pty_session_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

// Drives a program on a pseudo-terminal as a person at a keyboard would, and shows what that
// person would see. start() opens the terminal, sets up the libvterm screen and forks the program;
// send() types into master_, and pump() moves the output through feed() into both the raw log and
// the screen. The waiting methods work by pumping repeatedly, so the screen only changes while one
// of them or pump() runs. running_ and status_ are settled by reap(), and terminalGivenBackProblem
// judges the raw log and the terminal modes afterwards.
extern char** environ;

namespace e2e {

namespace key {
std::string alt(char letter) { return std::string("\033") + letter; }
std::string paste(std::string_view text) { return "\033[200~" + std::string(text) + "\033[201~"; }
// SGR reports count from 1 and put the column first: click(4, 9) gives "10;5", sent once with a
// final M for the press and once with m for the release.
std::string click(int row, int column) {
  const std::string at = std::to_string(column + 1) + ";" + std::to_string(row + 1);
  return "\033[<0;" + at + "M\033[<0;" + at + "m";
}
}  // namespace key

namespace {

// Splits the code point into groups of six bits behind a lead byte that tells the length: 0xE9
// becomes C3 A9, and 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// A closed descriptor or a failing tcgetattr gives all-zero modes rather than an error.
TermModes modesOf(int fd) {
  TermModes modes;
  termios t{};
  if (fd >= 0 && ::tcgetattr(fd, &t) == 0) {
    modes.iflag = t.c_iflag;
    modes.oflag = t.c_oflag;
    modes.cflag = t.c_cflag;
    modes.lflag = t.c_lflag;
    modes.vmin = t.c_cc[VMIN];
    modes.vtime = t.c_cc[VTIME];
  }
  return modes;
}

void setWindowSize(int fd, int cols, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  ::ioctl(fd, TIOCSWINSZ, &ws);
}

}  // namespace

// The emulator's hooks: answers it owes the program go back through the terminal, and the
// title and bell are recorded.
struct PtyCallbacks {
  // libvterm calls this while feed() hands it output, for example when the program asks for the
  // cursor position. The answer goes into master_, where the program reads it as if it were typed.
  static void output(const char* s, std::size_t len, void* user) {
    auto* self = static_cast<PtySession*>(user);
    if (self->master_ >= 0) {
      std::size_t done = 0;
      while (done < len) {
        const ssize_t n = ::write(self->master_, s + done, len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // a full input queue drops the answer rather than stall the test
        done += static_cast<std::size_t>(n);
      }
    }
  }
  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<PtySession*>(user);
    if (prop == VTERM_PROP_TITLE && val->string != nullptr) self->title_ = val->string;
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<PtySession*>(user)->bells_;
    return 1;
  }
};

namespace {
VTermScreenCallbacks screenCallbacks() {
  VTermScreenCallbacks cb{};
  cb.settermprop = PtyCallbacks::settermprop;
  cb.bell = PtyCallbacks::bell;
  return cb;
}
// libvterm keeps the pointer to this table instead of a copy, so it must outlive every session.
const VTermScreenCallbacks SCREEN_CALLBACKS = screenCallbacks();
}  // namespace

std::string describe(const TermModes& m) {
  char text[160];
  std::snprintf(text, sizeof text, "iflag %#o oflag %#o cflag %#o lflag %#o vmin %u vtime %u",
                static_cast<unsigned>(m.iflag), static_cast<unsigned>(m.oflag),
                static_cast<unsigned>(m.cflag), static_cast<unsigned>(m.lflag),
                static_cast<unsigned>(m.vmin), static_cast<unsigned>(m.vtime));
  return text;
}

PtySession::PtySession() = default;

PtySession::~PtySession() {
  // The group is killed first to catch processes the program started. The second kill covers a
  // child that has not yet reached setsid and so leads no group. SIGKILL cannot be ignored, so the
  // blocking reap comes to an end.
  if (running_) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    reap(0);
  }
  if (vt_ != nullptr) vterm_free(vt_);
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  if (errPipe_ >= 0) ::close(errPipe_);
}

// Works in a fixed order: terminal, starting modes, environment and arguments, emulator, then
// fork. On failure after openpty the terminal's descriptors stay in the members, and the
// destructor closes them. A true result means only that the fork succeeded; a program that cannot
// be executed shows up later as exit code 127.
bool PtySession::start(const PtyOptions& options, std::string& error) {
  if (options.argv.empty()) {
    error = "no program";
    return false;
  }
  cols_ = options.cols;
  rows_ = options.rows;
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols_);
  ws.ws_row = static_cast<unsigned short>(rows_);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) {
    error = std::string("openpty: ") + std::strerror(errno);
    return false;
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Taken before the fork, so the program cannot have changed anything yet; restoreStartModes()
  // and terminalGivenBackProblem compare with or return to this state.
  modesBefore_ = modesOf(slave_);
  ::tcgetattr(slave_, &termiosBefore_);

  int errFds[2] = {-1, -1};
  if (options.captureStderr && ::pipe2(errFds, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }

  // Everything the child uses is prepared before fork.
  std::map<std::string, std::string> env;
  // The map keeps one value per name, and later writes win: the test's environment, then the fixed
  // terminal settings, then options.env. COLUMNS and LINES are removed because they could override
  // the size of this terminal.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  env["TERM"] = "xterm-256color";
  env["LANG"] = "C.UTF-8";
  env["LC_ALL"] = "C.UTF-8";
  env.erase("COLUMNS");
  env.erase("LINES");
  for (const auto& [name, value] : options.env) env[name] = value;
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers lead into the strings of envStrings, so that vector must be complete before the
  // first one is taken. The same holds for args below.
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = options.argv;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // libvterm takes the rows before the columns, the reverse of resize().
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, PtyCallbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &SCREEN_CALLBACKS, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  const pid_t pid = ::fork();
  if (pid < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  // setsid puts the child in a session of its own, without which it could not take slave_ as its
  // controlling terminal. It also makes the child's pid its group id, which is what the kills of
  // -pid_ rely on.
  if (pid == 0) {
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    ::dup2(slave_, 0);
    ::dup2(slave_, 1);
    ::dup2(options.captureStderr ? errFds[1] : slave_, 2);
    // Clearing the descriptor flags removes close-on-exec, so just the listed descriptors get
    // through the exec.
    for (int fd : options.keepFds) ::fcntl(fd, F_SETFD, 0);
    // Ignored signals and the signal mask survive exec, so both are reset; otherwise the program
    // would inherit whatever the test runner had set.
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGWINCH})
      ::signal(sig, SIG_DFL);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Exit code 126 marks a working directory that could not be entered, 127 a program that could
    // not be executed.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    ::execvpe(argv[0], argv.data(), envp.data());
    const char msg[] = "pty session: exec failed\n";
    ssize_t ignored = ::write(2, msg, sizeof msg - 1);
    (void)ignored;
    ::_exit(127);
  }
  pid_ = pid;
  running_ = true;
  // While the parent held the write end, drainStderr() would never see the pipe end.
  if (options.captureStderr) {
    ::close(errFds[1]);
    errPipe_ = errFds[0];
  }
  return true;
}

bool PtySession::send(std::string_view bytes) {
  // The terminal is non-blocking: a program that no longer reads its input must not stall the
  // test once the input queue is full.
  const auto deadline = std::chrono::steady_clock::now() + milliseconds(3000);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      // A program may be stuck writing output that nobody reads, and so not get to its input;
      // pumping here frees it.
      pump(milliseconds(10));
      continue;
    }
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Every byte of output goes both to the raw log, where escape sequences can be searched, and to
// the emulator, which turns them into cells.
void PtySession::feed(const char* bytes, std::size_t size) {
  raw_.append(bytes, size);
  vterm_input_write(vt_, bytes, size);
  vterm_screen_flush_damage(screen_);
}

// Reads only after a poll without waiting says there is something, because this pipe is in
// blocking mode. At its end the pipe is closed and errPipe_ becomes -1, which pump() and
// waitExit() take as nothing left to read.
void PtySession::drainStderr() {
  if (errPipe_ < 0) return;
  char buffer[4096];
  for (;;) {
    pollfd pfd{errPipe_, POLLIN, 0};
    if (::poll(&pfd, 1, 0) <= 0) return;
    const ssize_t n = ::read(errPipe_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(errPipe_);
      errPipe_ = -1;
      return;
    }
    stderr_.append(buffer, static_cast<std::size_t>(n));
  }
}

// Polls the terminal and, while open, the error pipe. Before any output a poll lasts at most 50
// ms, afterwards at most 20 ms, and 20 ms of silence then ends the call. With a timeout of 100 ms
// and a single burst after 30 ms, it returns after about 50 ms.
void PtySession::pump(milliseconds timeout) {
  if (master_ < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool got = false;
  char buffer[8192];
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    // After some output, a short quiet spell ends this round, so callers re-check soon.
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - now).count();
    const int wait =
        static_cast<int>(got ? std::min<long long>(left, 20) : std::min<long long>(left, 50));
    pollfd fds[2] = {{master_, POLLIN, 0}, {errPipe_, POLLIN, 0}};
    const int r = ::poll(fds, errPipe_ >= 0 ? 2 : 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    if (r == 0) {
      if (got) break;
      // The test's own slave_ keeps the terminal open, so the program's end causes no hangup on
      // master_ and has to be found with waitpid. Once it has ended and nothing came, waiting
      // longer is pointless.
      if (running_) reap(WNOHANG);
      if (!running_) break;
      continue;
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        feed(buffer, static_cast<std::size_t>(n));
        got = true;
      } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        continue;
      } else {
        // The terminal side is closed (EIO): nothing more can come.
        break;
      }
    }
    if (errPipe_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) drainStderr();
  }
  drainStderr();
}

std::vector<std::string> PtySession::screenRows() const {
  std::vector<std::string> rows;
  for (int y = 0; y < rows_; ++y) rows.push_back(rowWithColumns(y, nullptr));
  return rows;
}

// Walks the cells of row y and joins their characters. A cell may hold several code points, a base
// character and its combining marks, and a character two columns wide makes x skip its second
// cell. Before start() has made a screen, the line is empty.
std::string PtySession::rowWithColumns(int y, std::vector<int>* columnOfByte) const {
  std::string line;
  if (screen_ == nullptr) return line;
  std::size_t keep = 0;
  for (int x = 0; x < cols_;) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{y, x}, &cell);
    // An empty cell becomes a space so that later text keeps its distance; keep marks the end of
    // the last cell that is not blank, and the line is cut there.
    if (cell.chars[0] == 0) {
      line.push_back(' ');
    } else {
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
        appendUtf8(line, cell.chars[i]);
      if (cell.chars[0] != ' ') keep = line.size();
    }
    // resize fills the entries for the bytes just added with x: a character of three bytes at
    // column 5 adds three entries of 5.
    if (columnOfByte != nullptr) columnOfByte->resize(line.size(), x);
    x += cell.width > 1 ? cell.width : 1;
  }
  line.resize(keep);
  if (columnOfByte != nullptr) columnOfByte->resize(keep);
  return line;
}

std::string PtySession::screenText() const {
  std::string text;
  const auto rows = screenRows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i != 0) text.push_back('\n');
    text += rows[i];
  }
  return text;
}

std::string PtySession::row(int y) const {
  const auto rows = screenRows();
  return y >= 0 && static_cast<std::size_t>(y) < rows.size() ? rows[static_cast<std::size_t>(y)]
                                                             : std::string();
}

namespace {
// The default is tested first because such a colour also carries an index or RGB value. The
// 0x1000000 keeps direct colours apart from palette indexes: pure red gives 0x1FF0000, while an
// index is at most 255.
int colourOf(const VTermColor& c, bool isDefault) {
  if (isDefault) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return 0x1000000 + (c.rgb.red << 16) + (c.rgb.green << 8) + c.rgb.blue;
}
}  // namespace

CellStyle PtySession::style(int row, int column) const {
  CellStyle out;
  if (screen_ == nullptr) return out;
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
  out.bold = cell.attrs.bold != 0;
  out.underline = cell.attrs.underline != 0;
  out.reverse = cell.attrs.reverse != 0;
  out.fg = colourOf(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
  out.bg = colourOf(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
  return out;
}

// Searches row by row, so text that wraps onto the next row is not found. The byte offset is
// turned into a screen column: after one wide character of three bytes at column 0, the next
// character is at byte 3 but column 2.
std::pair<int, int> PtySession::find(std::string_view text) const {
  for (int y = 0; y < rows_; ++y) {
    std::vector<int> columns;
    const std::string line = rowWithColumns(y, &columns);
    const auto at = line.find(text);
    if (at != std::string::npos) return {y, columns[at]};
  }
  return {-1, -1};
}

// Tests the condition before reading anything, so one that already holds succeeds even with a zero
// timeout. Otherwise it alternates pumps of at most 100 ms with new checks.
bool PtySession::waitUntil(const std::function<bool()>& done, milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    const bool wasRunning = running_;
    pump(std::min(milliseconds(100), std::chrono::duration_cast<milliseconds>(deadline - now)));
    // The program must have been gone before the pump as well; if its end was noticed during this
    // pump, another round picks up late output.
    if (!wasRunning && !running_) {
      // Nothing more will come; one last look at what arrived.
      return done();
    }
  }
}

bool PtySession::waitForText(std::string_view text, milliseconds timeout) {
  return waitUntil([&] { return screenText().find(text) != std::string::npos; }, timeout);
}

// Compares the screen's text only, so a change of colour or a cursor movement does not restart the
// quiet period. A program that has ended counts as quiet at once.
bool PtySession::waitQuiet(milliseconds quiet, milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string last = screenText();
  auto stableSince = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    pump(milliseconds(20));
    const std::string now = screenText();
    if (now != last) {
      last = now;
      stableSince = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - stableSince >= quiet) {
      return true;
    }
    if (!running_) return true;
  }
  return false;
}

void PtySession::resize(int cols, int rows) {
  // The row readers use cols_ and rows_ as their bounds, so these must change together with the
  // emulator's size.
  cols_ = cols;
  rows_ = rows;
  if (vt_ != nullptr) vterm_set_size(vt_, rows, cols);
  // On a terminal, a changed window size sends SIGWINCH to its foreground process group.
  if (master_ >= 0) setWindowSize(master_, cols, rows);
}

// With WNOHANG it returns false while the program runs; with 0 it blocks until the end. After
// true, running_ is false, which keeps later kills from reaching a pid the system may have given
// to another process.
bool PtySession::reap(int options) {
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid_, &status, options);
    if (r == 0) return false;
    if (r < 0 && errno == EINTR) continue;
    // There is no such child to wait for: the session counts as ended, and status_ keeps its
    // defaults, neither exited nor signalled.
    if (r < 0) {
      running_ = false;
      return true;
    }
    break;
  }
  running_ = false;
  if (WIFEXITED(status)) {
    status_.exited = true;
    status_.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    status_.signal = WTERMSIG(status);
  }
  return true;
}

// Alternates non-blocking reaps with pumps, because a program whose output is not read could block
// in a write and never end. A call after the end skips the loop, collects late output and returns
// the same status.
ExitStatus PtySession::waitExit(milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running_) {
    reap(WNOHANG);
    if (!running_) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
      reap(0);
      status_.timedOut = true;
      break;
    }
    pump(milliseconds(50));
  }
  // What the program wrote just before it ended is still on its way through the terminal.
  pump(milliseconds(30));
  if (errPipe_ >= 0) {
    // The write end may live on in a process the program started; wait for it a little.
    const auto errDeadline = std::chrono::steady_clock::now() + milliseconds(500);
    // drainStderr() sets errPipe_ to -1 at the end of the pipe, which ends this loop before its
    // 500 ms are up.
    while (errPipe_ >= 0 && std::chrono::steady_clock::now() < errDeadline) {
      pollfd pfd{errPipe_, POLLIN, 0};
      if (::poll(&pfd, 1, 20) > 0) drainStderr();
    }
  }
  return status_;
}

void PtySession::signal(int sig) {
  if (running_) ::kill(pid_, sig);
}

// Works after the program has ended too, because slave_ stays open until the destructor.
TermModes PtySession::modesNow() const { return modesOf(slave_); }

pid_t PtySession::foregroundGroup() const { return master_ >= 0 ? ::tcgetpgrp(master_) : -1; }

void PtySession::restoreStartModes() { ::tcsetattr(slave_, TCSANOW, &termiosBefore_); }

std::string PtySession::takePendingInput() {
  // In canonical mode a reader sees only complete lines; without it, every byte queued.
  termios saved{};
  ::tcgetattr(slave_, &saved);
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // With both at 0, a read returns 0 on an empty queue instead of waiting; slave_ is in blocking
  // mode, so the loop below needs this to stop.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(slave_, TCSANOW, &raw);
  std::string pending;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(slave_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
  ::tcsetattr(slave_, TCSANOW, &saved);
  return pending;
}

// Bytes written to slave_ pass through the terminal's output processing and come out of master_,
// so the pump brings them into the raw log and onto the screen like the program's own.
void PtySession::writeAsOtherProgram(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(slave_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
  pump(milliseconds(50));
}

// Finds each "ESC [ ?" and collects the numbers behind it, so one sequence may yield several
// changes: "ESC [ ? 1049 ; 25 h" gives {1049, true} and {25, true}. Empty parameters are skipped.
std::vector<std::pair<int, bool>> privateModeChanges(std::string_view out) {
  std::vector<std::pair<int, bool>> changes;
  std::size_t at = 0;
  while ((at = out.find("\033[?", at)) != std::string_view::npos) {
    std::size_t i = at + 3;
    std::vector<int> modes;
    int value = 0;
    bool digits = false;
    while (i < out.size() && ((out[i] >= '0' && out[i] <= '9') || out[i] == ';')) {
      if (out[i] == ';') {
        if (digits) modes.push_back(value);
        value = 0;
        digits = false;
      } else {
        value = value * 10 + (out[i] - '0');
        digits = true;
      }
      ++i;
    }
    if (digits) modes.push_back(value);
    // Other final bytes, as in a query of a mode, change nothing and are dropped, as is a sequence
    // cut off at the end of the output.
    if (i < out.size() && (out[i] == 'h' || out[i] == 'l')) {
      for (int m : modes) changes.emplace_back(m, out[i] == 'h');
    }
    at = i;
  }
  return changes;
}

std::string terminalGivenBackProblem(const PtySession& session) {
  std::string problem;
  std::map<int, bool> last;
  // Later entries overwrite earlier ones, so the map holds the final state of each mode; one the
  // program never touched is absent and counts as given back.
  for (const auto& [mode, set] : privateModeChanges(session.rawOutput())) last[mode] = set;
  // Modes that are off on a fresh terminal: application cursor keys, the mouse reports, the
  // alternate screen in its three spellings, bracketed paste.
  for (int mode : {1, 47, 1000, 1002, 1003, 1005, 1006, 1015, 1047, 1049, 2004}) {
    const auto it = last.find(mode);
    if (it != last.end() && it->second)
      problem += "private mode " + std::to_string(mode) + " left on; ";
  }
  const auto cursor = last.find(25);
  // The cursor is the opposite case: it is visible on a fresh terminal, so here the reset is the
  // problem.
  if (cursor != last.end() && !cursor->second) problem += "cursor left hidden; ";
  // A title set on the terminal (OSC 0 or 2) is given back by popping the saved one (XTWINOPS
  // 23;0 or 23;2) after the last change.
  const std::string& raw = session.rawOutput();
  // Becomes the position of the last title change in either spelling, or stays npos when there was
  // none. Only a pop behind it counts: with a title at byte 900, a pop at byte 500 gave back an
  // earlier one.
  std::size_t lastTitle = std::string::npos;
  for (const char* set : {"\033]0;", "\033]2;"}) {
    const auto at = raw.rfind(set);
    if (at != std::string::npos && (lastTitle == std::string::npos || at > lastTitle))
      lastTitle = at;
  }
  if (lastTitle != std::string::npos) {
    bool popped = false;
    for (const char* pop : {"\033[23;0t", "\033[23;2t", "\033[23;0;0t", "\033[23;2;0t"}) {
      const auto at = raw.rfind(pop);
      if (at != std::string::npos && at > lastTitle) popped = true;
    }
    if (!popped) problem += "title left changed; ";
  }
  const TermModes now = session.modesNow();
  // Reads the terminal as it is now, so the result means something only once the program has ended
  // and its output has been pumped.
  if (!(now == session.modesAtStart()))
    problem += "terminal modes not restored: before {" + describe(session.modesAtStart()) +
               "} after {" + describe(now) + "}; ";
  return problem;
}

}  // namespace e2e
