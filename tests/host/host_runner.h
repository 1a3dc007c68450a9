// Test helpers: a scratch directory, the wire bytes written out by hand, the fake child's
// script, and running velmo-host as a process with a bounded wait.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/term/utf8.h"
#include "tests/common/child_fixture.h"
#include "tests/common/temp_tree_fixture.h"

namespace hosttest {

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// A scratch directory: path() without a trailing "/", dir / "name" a path in it.
using Scratch = velmo_test::TempTree;

// Wire bytes, spelled out independently of the host's own encoder.
inline std::string le32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}
inline std::string framed(const std::string& text) {
  return le32(static_cast<std::uint32_t>(text.size() + 1)) + text + '\0';
}
inline std::string byte(int b) { return std::string(1, static_cast<char>(b)); }

struct Request {
  std::string area, file, replaces, shortDesc, longDesc;
  int flags = 2;
};
// The 3669-byte record with each text at its offset.
inline std::string record(const Request& r) {
  std::string rec(3669, '\0');
  auto put = [&rec](std::size_t at, const std::string& text) {
    rec.replace(at, text.size(), text);
  };
  put(0, r.area);
  put(80, r.file);
  put(340, r.replaces);
  put(596, r.shortDesc);
  put(1620, r.longDesc);
  rec[3668] = static_cast<char>(r.flags);
  return rec;
}
inline std::string hatch(const Request& r) { return byte(1) + le32(3669) + record(r); }

// The fake child's script.
class Script {
 public:
  Script& send(const std::string& bytes) {
    static const char hex[] = "0123456789abcdef";
    text_ += "send";
    for (char ch : bytes) {
      const auto c = static_cast<unsigned char>(ch);
      text_ += ' ';
      text_ += hex[c >> 4];
      text_ += hex[c & 0xF];
    }
    text_ += '\n';
    return *this;
  }
  Script& recv(std::size_t n) { return line("recv " + std::to_string(n)); }
  Script& recvall() { return line("recvall"); }
  Script& sleepMs(int ms) { return line("sleep " + std::to_string(ms)); }
  Script& close() { return line("close"); }
  Script& exit(int code) { return line("exit " + std::to_string(code)); }
  Script& signal(int sig) { return line("signal " + std::to_string(sig)); }
  Script& ignore(int sig) { return line("ignore " + std::to_string(sig)); }
  const std::string& text() const { return text_; }

  // The usual end of a run that hatches `request`: its FILE_ID.DIZ asked for (one byte back),
  // the dialog done and the request sent (one byte back), then the end, the channel closed
  // and exit 0.
  Script& hatchAndEnd(const Request& request) {
    send(byte(6) + framed(request.file)).recv(1);
    send(byte(7)).send(hatch(request)).recv(1);
    return send(byte(2)).close().exit(0);
  }

  // The usual opening: settings, then an area list of `tags` (replies of known size).
  Script& opening(const std::vector<std::string>& tags) {
    send(byte(1)).recv(4 + 15);
    send(byte(2));
    for (std::size_t i = 0; i <= tags.size(); ++i) {
      recv(4 + (i < tags.size() ? tags[i].size() + 1 : 1));
      if (i < tags.size()) send(byte(3));
    }
    return *this;
  }

 private:
  Script& line(const std::string& l) {
    text_ += l + '\n';
    return *this;
  }
  std::string text_;
};

struct HostRun {
  int exitCode = -1;
  std::string out;
  std::string err;
  std::string said;      // err with each message's continued lines joined again
  std::string received;  // what the fake child recorded
  std::string info;      // the fake child's argv, cwd and descriptors
};

// Where velmo-host's standard output goes, and the limits and session it starts under.
struct HostStart {
  enum class Output { File, Closed, DevFull, PipeWithoutReader };
  Output output = Output::File;  // File: dir/stdout
  long long fileSizeLimit = -1;  // RLIMIT_FSIZE in bytes; -1: none
  // Most scripted children serve no area: --allow-no-areas is added unless areas are given
  // (or this is false, to see the refusal).
  bool allowNoAreas = true;
  // A session of its own, without a controlling terminal (as under cron or ssh without -t).
  bool withoutTerminal = false;
  // The program left to velmo-host's default (velmo beside it) instead of the fake child.
  bool defaultProgram = false;
  // Started in a directory removed before it starts (dir/gone).
  bool startedInRemovedDirectory = false;
};

// Starts velmo-host with `args` (the fake child is appended after "--" unless `args` already
// holds "--"); the child follows `script`. Its output lands in files of `dir`.
inline pid_t startHost(const Scratch& dir, std::vector<std::string> args, const Script& script,
                       const HostStart& how = {}) {
  writeFile(dir / "script", script.text());
  std::remove((dir / "received").c_str());
  bool hasProgram = false;
  bool hasAreas = false;
  for (const auto& a : args) {
    hasProgram = hasProgram || a == "--";
    hasAreas = hasAreas || a == "--area" || a == "--areas" || a == "--demo" ||
               a.rfind("--area=", 0) == 0 || a.rfind("--areas=", 0) == 0;
  }
  if (how.allowNoAreas && !hasAreas) args.insert(args.begin(), "--allow-no-areas");
  if (!hasProgram && !how.defaultProgram) {
    args.push_back("--");
    args.push_back(VELMO_FAKE_CHILD);
    args.push_back("{read}");
    args.push_back("{write}");
  }
  std::vector<std::string> all{VELMO_HOST_BIN};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string outPath = dir / "stdout";
  const std::string errPath = dir / "stderr";
  const std::string scriptPath = dir / "script";
  const std::string recordPath = dir / "received";
  const std::string infoPath = dir / "info";

  velmo_test::ChildStart start;
  start.captureError = false;  // the host's handle 2 goes to dir/stderr
  velmo_test::ChildRun child = velmo_test::startChild(
      [&](int) {
        ::setenv("VELMO_FAKE_SCRIPT", scriptPath.c_str(), 1);
        ::setenv("VELMO_FAKE_RECORD", recordPath.c_str(), 1);
        ::setenv("VELMO_FAKE_INFO", infoPath.c_str(), 1);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        switch (how.output) {
          case HostStart::Output::File:
            break;
          case HostStart::Output::Closed:
            ::close(1);
            break;
          case HostStart::Output::DevFull:
            ::dup2(::open("/dev/full", O_WRONLY), 1);
            break;
          case HostStart::Output::PipeWithoutReader: {
            int p[2];
            if (::pipe(p) != 0) ::_exit(124);
            ::dup2(p[1], 1);
            ::close(p[0]);
            break;
          }
        }
        if (how.fileSizeLimit >= 0) {
          const rlimit limit{static_cast<rlim_t>(how.fileSizeLimit),
                             static_cast<rlim_t>(how.fileSizeLimit)};
          ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // A stray descriptor that the host inherits without close-on-exec: it must not reach the
        // child either.
        ::dup2(in, 20);
        if (how.withoutTerminal && ::setsid() < 0) ::_exit(124);
        if (::chdir(dir.path().c_str()) != 0) ::_exit(125);
        if (how.startedInRemovedDirectory &&
            (::mkdir("gone", 0700) != 0 || ::chdir("gone") != 0 || ::rmdir("../gone") != 0)) {
          ::_exit(125);
        }
        ::execv(argv[0], argv.data());
        ::_exit(126);
      },
      start);
  ::close(child.reportFd);  // the host never reports: what it does is in its files
  return child.pid;
}

// velmo-host's messages as they were before they were broken to fit the terminal: a line
// that continues a message ("velmo-host:" and four or more blanks) joined to the one before.
inline std::string joinContinuedLines(const std::string& err) {
  const std::string prefix = "\nvelmo-host:     ";
  std::string out;
  std::size_t pos = 0;
  while (pos < err.size()) {
    const std::size_t at = err.find(prefix, pos);
    if (at == std::string::npos) {
      out.append(err, pos, std::string::npos);
      break;
    }
    out.append(err, pos, at - pos);
    out.push_back(' ');
    pos = at + prefix.size();
    while (pos < err.size() && err[pos] == ' ') ++pos;
  }
  return out;
}

// The lines of `text` wider than `columns` terminal cells (none: it fits such a terminal).
inline std::vector<std::string> linesWiderThan(const std::string& text, int columns) {
  std::vector<std::string> wide;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (term::nameCells(line) > columns) wide.push_back(line);
  }
  return wide;
}

// Waits for the host started by startHost; kills it after `limit` and reports -2 (and -1 when
// it died of a signal).
inline HostRun collectHost(const Scratch& dir, pid_t pid,
                           std::chrono::seconds limit = std::chrono::seconds(30)) {
  HostRun run;
  velmo_test::ChildRun child;
  child.pid = pid;
  const velmo_test::ChildEnd end = velmo_test::finishChild(child, limit);
  run.exitCode = end.timedOut ? -2 : end.exited ? end.code : -1;
  run.out = readFile(dir / "stdout");
  run.err = readFile(dir / "stderr");
  run.said = joinContinuedLines(run.err);
  run.received = readFile(dir / "received");
  run.info = readFile(dir / "info");
  return run;
}

inline HostRun runHost(const Scratch& dir, std::vector<std::string> args, const Script& script,
                       std::chrono::seconds limit = std::chrono::seconds(30)) {
  return collectHost(dir, startHost(dir, std::move(args), script), limit);
}

// The value of "key=" in the fake child's info.
inline std::string infoValue(const std::string& info, const std::string& key) {
  std::istringstream in(info);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "<missing>";
}

}  // namespace hosttest
