// HostRun: velmo-host and velmo on one pseudo-terminal, with the files they leave behind.
#include "tests/e2e/velmo_run_fixture.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    if (end == std::string::npos) {
      out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool HostRun::start(const HostRunOptions& options, std::string& error) {
  PtyOptions pty;
  pty.argv = {VELMO_HOST_BIN, "--out", dir_ / "out.jsonl", "--transcript", dir_ / "transcript.txt"};
  if (!options.startedInWorkdir) pty.argv.insert(pty.argv.end(), {"--workdir", workdir()});
  for (const auto& a : options.hostArgs) pty.argv.push_back(a);
  pty.argv.push_back("--");
  if (options.pipesOnStandardHandles) {
    pty.argv.insert(pty.argv.end(), {"/bin/sh", "-c", "exec \"$0\" 0 1 <&\"$1\" >&\"$2\" 2>\"$3\"",
                                     VELMO_BIN, "{read}", "{write}", dir_ / "velmo.err"});
  } else if (options.velmoStderrApart) {
    // The shell becomes velmo (exec), so signals and the exit status are velmo's own.
    pty.argv.insert(pty.argv.end(), {"/bin/sh", "-c", "exec \"$0\" \"$1\" \"$2\" 2>\"$3\"",
                                     VELMO_BIN, "{read}", "{write}", dir_ / "velmo.err"});
  } else {
    pty.argv.push_back(VELMO_BIN);
  }
  if (options.jobControlShell && !options.resumeFifo.empty()) {
    pty.argv.insert(pty.argv.begin(), {"/bin/sh", "-c",
                                       "set -m; fifo=$1; shift; \"$@\"; st=$?; [ $st -gt 128 ] || "
                                       "exit $st; read line <\"$fifo\"; fg",
                                       "sh", options.resumeFifo});
  } else if (options.jobControlShell) {
    pty.argv.insert(pty.argv.begin(), {"/bin/sh", "-c", "set -m; \"$@\"", "sh"});
  }
  pty.cols = options.cols;
  pty.rows = options.rows;
  pty.env = options.env;
  pty.cwd = options.startedInWorkdir ? workdir() : dir_.path();
  return pty_.start(pty, error);
}

std::vector<std::string> HostRun::exchange() const {
  std::vector<std::string> out;
  for (const auto& line : lines(transcript())) {
    if (line.rfind("> ", 0) == 0 || line.rfind("< ", 0) == 0) out.push_back(line);
  }
  return out;
}

namespace {

std::vector<pid_t> childrenOf(pid_t parent) {
  std::vector<pid_t> out;
  std::istringstream in(readFile("/proc/" + std::to_string(parent) + "/task/" +
                                 std::to_string(parent) + "/children"));
  long pid = 0;
  while (in >> pid) out.push_back(static_cast<pid_t>(pid));
  return out;
}

std::string procField(pid_t pid, const char* file) {
  std::string text = readFile("/proc/" + std::to_string(pid) + "/" + file);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

pid_t velmoProcess(const PtySession& pty) {
  std::vector<pid_t> todo = {pty.pid()};
  while (!todo.empty()) {
    const pid_t pid = todo.back();
    todo.pop_back();
    if (procField(pid, "comm") == "velmo") return pid;
    for (pid_t child : childrenOf(pid)) todo.push_back(child);
  }
  return -1;
}

bool waitStopped(pid_t pid, milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // The state follows the name in parentheses: "pid (comm) T ...".
    const std::string stat = procField(pid, "stat");
    const auto close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T')
      return true;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return false;
}

void expectGoldenScreen(const std::string& name, const std::string& screen) {
  const std::string path = std::string(VELMO_SOURCE_DIR) + "/tests/e2e/golden/" + name;
  const char* update = std::getenv("VELMO_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    writeFile(path, screen + "\n");
    std::printf("golden snapshot written to %s\n", path.c_str());
    return;
  }
  const std::string golden = readFile(path);
  ASSERT_FALSE(golden.empty()) << "no golden snapshot at " << path
                               << "; VELMO_UPDATE_GOLDEN=1 writes it";
  EXPECT_EQ(screen + "\n", golden) << "the screen differs from " << name
                                   << "; review it and rerun with "
                                      "VELMO_UPDATE_GOLDEN=1 when the change is intended";
}

void expectGoldenScreenSoon(PtySession& pty, const std::string& name) {
  const std::string golden = readFile(std::string(VELMO_SOURCE_DIR) + "/tests/e2e/golden/" + name);
  const char* update = std::getenv("VELMO_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    pty.waitQuiet(milliseconds(300), SCREEN_WAIT);
  } else {
    pty.waitUntil([&] { return pty.screenText() + "\n" == golden; }, SCREEN_WAIT);
  }
  expectGoldenScreen(name, pty.screenText());
}

bool waitForDialog(PtySession& pty, milliseconds timeout) {
  return pty.waitUntil(
      [&] {
        const std::string text = pty.screenText();
        return text.find("Quarn Hatch") != std::string::npos &&
               text.find("Cancel") != std::string::npos;
      },
      timeout);
}

bool typeRequest(PtySession& pty, const Typed& r) {
  std::string keys = r.area;
  keys += key::TAB;  // the hatch type group, at its checked button
  if (r.typeMoves > 0) {
    for (int i = 0; i < r.typeMoves; ++i) keys += key::RIGHT;
    keys += key::SPACE;
  }
  keys += key::TAB;
  keys += r.file;
  keys += key::TAB;
  keys += r.replaces;
  keys += key::TAB;
  keys += r.shortDesc;
  keys += key::TAB;
  for (std::size_t i = 0; i < r.longLines.size(); ++i) {
    if (i != 0) keys += key::ENTER;
    keys += r.longLines[i];
  }
  pty.send(keys);
  std::string last = !r.longLines.empty()   ? r.longLines.back()
                     : !r.shortDesc.empty() ? r.shortDesc
                                            : r.file;
  if (last.empty()) return pty.waitQuiet(milliseconds(200), SCREEN_WAIT);
  return pty.waitForText(last.substr(0, 30), SCREEN_WAIT);
}

bool press(PtySession& pty, char mnemonic, const std::string& expect, milliseconds timeout) {
  pty.send(key::alt(mnemonic));
  return pty.waitForText(expect, timeout);
}

std::string position(int index, int count) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d of %02d", index, count);
  return text;
}

bool writeZip(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& members) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  bool ok = archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
  for (const auto& [name, content] : members) {
    if (!ok) break;
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_size(e, static_cast<la_int64_t>(content.size()));
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    ok = archive_write_header(a, e) == ARCHIVE_OK &&
         archive_write_data(a, content.data(), content.size()) ==
             static_cast<la_ssize_t>(content.size());
    archive_entry_free(e);
  }
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  archive_write_free(a);
  return ok;
}

namespace {
std::string jsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out.push_back(c);
    }
  }
  return out + "\"";
}
}  // namespace

std::string jsonLine(const std::string& area, const std::string& file, const std::string& replaces,
                     const std::string& shortDesc, const std::string& longDesc,
                     const std::string& type, bool noloc) {
  return "{\"area\":" + jsonText(area) + ",\"file\":" + jsonText(file) +
         ",\"replaces\":" + jsonText(replaces) + ",\"shortDesc\":" + jsonText(shortDesc) +
         ",\"longDesc\":" + jsonText(longDesc) + ",\"type\":\"" + type +
         "\",\"noloc\":" + (noloc ? "true" : "false") + "}";
}

}  // namespace e2e
