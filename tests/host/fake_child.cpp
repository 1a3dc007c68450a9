// A scripted stand-in for velmo that velmo-host can start: it sends the bytes its script
// names, records every byte it receives, and reports its command line, working directory and
// open descriptors, so that tests can see exactly what the host does on the wire.
//
// Environment: VELMO_FAKE_SCRIPT (path of the script), VELMO_FAKE_RECORD (received bytes are
// appended here), VELMO_FAKE_INFO (argv, cwd and descriptors are written here).
// Script lines:  send HEX...   recv N   recvall   sleep MS   close   exit CODE   signal N
//                ignore N (the signal N is ignored from then on)
// The handles are argv[1] (read) and argv[2] (write). Every wait is bounded (5 s): a "recv"
// that times out or meets the end of the pipe exits with 99, so that no test can hang on it;
// "recvall" reads until the end.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int WAIT_MS = 5000;
constexpr int TIMEOUT_EXIT = 99;

int readFd = -1;
int writeFd = -1;
std::string recordPath;

void record(const char* data, std::size_t size) {
  if (recordPath.empty()) return;
  std::ofstream out(recordPath, std::ios::binary | std::ios::app);
  out.write(data, static_cast<std::streamsize>(size));
}

// Reads up to `want` bytes (all of them unless `untilEof`); false on timeout.
bool receive(std::size_t want, bool untilEof) {
  std::size_t got = 0;
  char buffer[4096];
  while (untilEof || got < want) {
    pollfd pfd{readFd, POLLIN, 0};
    const int r = ::poll(&pfd, 1, WAIT_MS);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    const std::size_t room = untilEof ? sizeof buffer : std::min(sizeof buffer, want - got);
    const ssize_t n = ::read(readFd, buffer, room);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return untilEof;  // end of file: expected only for recvall
    record(buffer, static_cast<std::size_t>(n));
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// The descriptors open at start-up, listed before the child opens anything of its own.
std::vector<int> openDescriptors() {
  std::vector<int> fds;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      const int fd = std::atoi(e->d_name);
      if (fd != own) fds.push_back(fd);
    }
    ::closedir(d);
  }
  std::sort(fds.begin(), fds.end());
  return fds;
}

void writeInfo(int argc, char** argv) {
  const std::vector<int> fds = openDescriptors();
  const char* path = std::getenv("VELMO_FAKE_INFO");
  if (path == nullptr) return;
  std::ofstream out(path, std::ios::trunc);
  out << "argc=" << argc - 1 << "\n";
  for (int i = 1; i < argc; ++i) out << "arg" << i << "=" << argv[i] << "\n";
  char cwd[4096];
  out << "cwd=" << (::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?") << "\n";
  const char* codepage = std::getenv("VELMO_CODEPAGE");
  out << "codepage=" << (codepage != nullptr ? codepage : "(unset)") << "\n";
  out << "fds=";
  for (std::size_t i = 0; i < fds.size(); ++i) out << (i ? " " : "") << fds[i];
  out << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  writeInfo(argc, argv);
  const char* rec = std::getenv("VELMO_FAKE_RECORD");
  if (rec != nullptr) recordPath = rec;
  if (argc >= 3) {
    readFd = std::atoi(argv[1]);
    writeFd = std::atoi(argv[2]);
  }
  const char* scriptPath = std::getenv("VELMO_FAKE_SCRIPT");
  if (scriptPath == nullptr) return 0;
  std::ifstream script(scriptPath);
  std::string line;
  while (std::getline(script, line)) {
    std::istringstream in(line);
    std::string op;
    in >> op;
    if (op.empty() || op[0] == '#') continue;
    if (op == "send") {
      std::string bytes;
      std::string hex;
      while (in >> hex) bytes.push_back(static_cast<char>(std::stoul(hex, nullptr, 16)));
      std::size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t n = ::write(writeFd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 98;  // the host has gone
        done += static_cast<std::size_t>(n);
      }
    } else if (op == "recv") {
      std::size_t n = 0;
      in >> n;
      if (!receive(n, false)) return TIMEOUT_EXIT;
    } else if (op == "recvall") {
      if (!receive(0, true)) return TIMEOUT_EXIT;
    } else if (op == "sleep") {
      int ms = 0;
      in >> ms;
      ::usleep(static_cast<useconds_t>(ms) * 1000);
    } else if (op == "close") {
      ::close(readFd);
      ::close(writeFd);
    } else if (op == "exit") {
      int code = 0;
      in >> code;
      return code;
    } else if (op == "ignore") {
      int sig = 0;
      in >> sig;
      ::signal(sig, SIG_IGN);
    } else if (op == "signal") {
      int sig = 0;
      in >> sig;
      ::signal(sig, SIG_DFL);
      ::raise(sig);
    } else {
      std::fprintf(stderr, "fake child: unknown script line \"%s\"\n", line.c_str());
      return 97;
    }
  }
  return 0;
}
