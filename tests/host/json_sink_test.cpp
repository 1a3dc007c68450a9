// Storing the accepted requests: a request is acknowledged only once its line is stored, a
// line that cannot be stored leaves nothing of itself, and a spool shared by several writers
// and taken away meanwhile loses and doubles no line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/json_sink.h"
#include "tests/host/host_runner.h"

namespace {

using hosttest::byte;
using hosttest::HostRun;
using hosttest::HostStart;
using hosttest::le32;
using hosttest::readFile;
using hosttest::Scratch;
using hosttest::Script;
using hosttest::writeFile;

const std::string DEFAULT_SETTINGS =
    le32(15) + std::string("\x00\x04\x00\x00|\x1f\x00\x00\x00\x00\x00\x01\x00\x00\x00", 15);

hosttest::Request request(const std::string& file) {
  hosttest::Request r;
  r.area = "FILES";
  r.file = file;
  return r;
}

std::string refusal(int number, const std::string& file, const std::string& reason) {
  return "velmo-host: request " + std::to_string(number) + " (area \"FILES\", file \"" + file +
         "\") was refused, its line could not be stored: " + reason + "\n";
}

// What the fake child sends after the opening: CMD_DIALOG_DONE, then `count` requests, each
// waiting for its answer, then the end of a program whose last request was refused.
Script hatching(int count) {
  Script s;
  s.opening({}).send(byte(7));
  for (int i = 1; i <= count; ++i)
    s.send(hosttest::hatch(request("NEW" + std::to_string(i) + ".ZIP"))).recv(1);
  return s.exit(255);
}

TEST(JsonSink, ARequestWhoseLineCannotBeStoredIsRefusedNamedAndEndsTheHostWithFour) {
  Scratch dir;
  // A spool that holds earlier lines and may grow by one request line only.
  const std::string earlier = std::string(1850, 'x') + "\n";
  const std::string spool = dir / "spool.jsonl";
  const struct {
    const char* what;
    std::vector<std::string> args;
    HostStart start;
    int requests;
    std::string answers;  // the status bytes the child receives, in order
    int refused;          // the number of the refused request
    std::string reason;   // as standard error gives it
  } cases[] = {
      {"standard output on a full disk",
       {},
       {HostStart::Output::DevFull, -1},
       1,
       byte(0),
       1,
       "writing to standard output failed: No space left on device"},
      {"standard output closed",
       {},
       {HostStart::Output::Closed, -1},
       1,
       byte(0),
       1,
       "standard output is closed"},
      {"standard output a pipe nobody reads",
       {},
       {HostStart::Output::PipeWithoutReader, -1},
       1,
       byte(0),
       1,
       "writing to standard output failed: Broken pipe"},
      {"--out past the file size limit",
       {"--out", spool},
       {HostStart::Output::File, 2000},
       2,
       byte(1) + byte(0),
       2,
       "writing to " + spool + " failed: File too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(spool, earlier);
    const HostRun run =
        hosttest::collectHost(dir, hosttest::startHost(dir, c.args, hatching(c.requests), c.start));
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_EQ(run.received, DEFAULT_SETTINGS + hosttest::framed("") + c.answers);
    EXPECT_NE(
        run.err.find(refusal(c.refused, "NEW" + std::to_string(c.refused) + ".ZIP", c.reason)),
        std::string::npos)
        << run.err;
    if (c.requests == 2) {
      // The first line is whole, the refused one left nothing, not even a part of itself.
      const std::string stored = readFile(spool);
      ASSERT_GT(stored.size(), earlier.size());
      EXPECT_EQ(stored.substr(0, earlier.size()), earlier);
      const std::string added = stored.substr(earlier.size());
      EXPECT_EQ(added.find('\n'), added.size() - 1) << added;
      EXPECT_NE(added.find("\"file\":\"NEW1.ZIP\""), std::string::npos) << added;
    }
  }
}

TEST(JsonSink, AStoredLineIsAcknowledgedAndALaterRequestAfterARefusalIsNotTried) {
  // Once a line could not be stored no later request is written: the output would otherwise
  // hold a gap where the operator confirmed something.
  Scratch dir;
  const std::string spool = dir / "spool.jsonl";
  writeFile(spool, std::string(1900, 'x') + "\n");
  Script script;
  script.opening({}).send(byte(7));
  script.send(hosttest::hatch(request("BIG" + std::string(200, 'B') + ".ZIP"))).recv(1);
  script.send(hosttest::hatch(request("S.ZIP"))).recv(1).send(byte(2)).close().exit(0);
  const HostRun run = hosttest::collectHost(
      dir, hosttest::startHost(dir, {"--out", spool}, script, {HostStart::Output::File, 2000}));
  EXPECT_EQ(run.exitCode, 4) << run.err;
  EXPECT_EQ(run.received, DEFAULT_SETTINGS + hosttest::framed("") + byte(0) + byte(0));
  EXPECT_NE(run.err.find(refusal(2, "S.ZIP", "an earlier request could not be stored")),
            std::string::npos)
      << run.err;
  EXPECT_EQ(readFile(spool), std::string(1900, 'x') + "\n");
}

// The taker's side of the spool, as the hatch script does it: lock the file, make sure it is
// still the one at the path, rename it, note its size, unlock.
struct Taken {
  std::string path;
  off_t size;
};

bool takeSpool(const std::string& spool, const std::string& to, Taken& taken) {
  const int fd = ::open(spool.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool done = false;
  if (::flock(fd, LOCK_EX) == 0) {
    struct stat open {};
    struct stat named {};
    if (::fstat(fd, &open) == 0 && ::stat(spool.c_str(), &named) == 0 &&
        open.st_ino == named.st_ino && open.st_dev == named.st_dev &&
        ::rename(spool.c_str(), to.c_str()) == 0) {
      taken = {to, open.st_size};
      done = true;
    }
  }
  ::close(fd);
  return done;
}

TEST(JsonSink, ALineAfterTheSpoolWasTakenGoesToANewSpool) {
  Scratch dir;
  const std::string spool = dir / "spool.jsonl";
  host::JsonSink sink;
  std::string error;
  ASSERT_TRUE(sink.openFile(spool, error)) << error;
  ASSERT_TRUE(sink.append("{\"n\":1}", error)) << error;
  Taken taken;
  ASSERT_TRUE(takeSpool(spool, dir / "taken", taken));
  ASSERT_TRUE(sink.append("{\"n\":2}", error)) << error;
  EXPECT_EQ(readFile(dir / "taken"), "{\"n\":1}\n");
  EXPECT_EQ(readFile(spool), "{\"n\":2}\n");
  // Taken away and gone for good: the path is made anew.
  ASSERT_EQ(::unlink(spool.c_str()), 0);
  ASSERT_TRUE(sink.append("{\"n\":3}", error)) << error;
  EXPECT_EQ(readFile(spool), "{\"n\":3}\n");
}

// A spool in a directory other accounts may write: whatever another account put at its path
// (or in its place once it was taken away) is refused at once with its name, before any
// request is confirmed, and nothing is written through it; a spool made anew is 0600.
TEST(JsonSink, WhatAnotherAccountPlantsAtTheSpoolIsRefusedAndNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting a file of another user needs root";
  Scratch dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);  // a shared spool directory
  const std::string secret = dir.addFile("root-only", "secret\n", 0600);
  const std::string spool = dir / "requests.jsonl";
  enum class Plant { Symlink, Fifo, Device, Foreign, HardLink };
  const struct {
    const char* what;
    Plant plant;
    const char* says;
  } cases[] = {
      {"a symbolic link to a root-only file", Plant::Symlink, "is a symbolic link"},
      {"a FIFO", Plant::Fifo, "is a FIFO"},
      {"a device", Plant::Device, "is a character device"},
      {"a file of another account", Plant::Foreign, "is owned by uid 4321"},
      {"a hard link to a root-only file", Plant::HardLink, "has 2 hard links"},
  };
  const auto plant = [&](Plant p) {
    switch (p) {
      case Plant::Symlink:
        return ::symlink(secret.c_str(), spool.c_str()) == 0;
      case Plant::Fifo:
        return ::mkfifo(spool.c_str(), 0666) == 0;
      case Plant::Device:
        return ::mknod(spool.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;  // /dev/null's
      case Plant::Foreign:
        writeFile(spool, "");
        return ::chown(spool.c_str(), 4321, 4321) == 0;
      case Plant::HardLink:
        return ::link(secret.c_str(), spool.c_str()) == 0;
    }
    return false;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!plant(c.plant)) {
      ADD_FAILURE() << "cannot plant " << c.what << ": " << std::strerror(errno);
      continue;
    }
    // At the start: the run is not set up, no program starts.
    const HostRun run = hosttest::runHost(dir, {"--out", spool}, hatching(1));
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(run.err,
              "velmo-host: refusing " + spool + ": it " + c.says +
                  (c.plant == Plant::Foreign ? ", not by the user running this or root" : "") +
                  "\n");
    EXPECT_EQ(run.received, "");
    EXPECT_EQ(readFile(secret), "secret\n");
    ASSERT_EQ(::unlink(spool.c_str()), 0);

    // In the place of a spool taken away while the run was at work: the line is refused.
    host::JsonSink sink;
    std::string error;
    ASSERT_TRUE(sink.openFile(spool, error)) << error;
    Taken taken;
    ASSERT_TRUE(takeSpool(spool, dir / "taken", taken));
    ASSERT_TRUE(plant(c.plant));
    EXPECT_FALSE(sink.append("{\"n\":1}", error));
    EXPECT_EQ(error.substr(0, error.find(',')), "refusing " + spool + ": it " + c.says);
    EXPECT_EQ(readFile(secret), "secret\n");
    ASSERT_EQ(::unlink(spool.c_str()), 0);
    ASSERT_EQ(::unlink((dir / "taken").c_str()), 0);
  }

  const mode_t mask = ::umask(0);
  const HostRun made = hosttest::runHost(dir, {"--out", spool}, hatching(1));
  ::umask(mask);
  EXPECT_EQ(made.exitCode, 255) << made.err;
  struct stat info {};
  ASSERT_EQ(::stat(spool.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600U);
  EXPECT_NE(readFile(spool).find("\"file\":\"NEW1.ZIP\""), std::string::npos);
}

TEST(JsonSink, WritersSharingASpoolThatIsTakenAwayMeanwhileLoseAndDoubleNoLine) {
  Scratch dir;
  const std::string spool = dir / "spool.jsonl";
  constexpr int WRITERS = 4;
  constexpr int LINES = 150;
  std::vector<pid_t> writers;
  for (int w = 0; w < WRITERS; ++w) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      host::JsonSink sink;
      std::string error;
      if (!sink.openFile(spool, error)) ::_exit(2);
      for (int i = 0; i < LINES; ++i) {
        const std::string line =
            "{\"writer\":" + std::to_string(w) + ",\"line\":" + std::to_string(i) + ",\"pad\":\"" +
            std::string(static_cast<std::size_t>(50 + 37 * i % 300), 'p') + "\"}";
        if (!sink.append(line, error)) ::_exit(3);
        ::usleep(200);  // room for the taker between lines
      }
      ::_exit(0);
    }
    writers.push_back(pid);
  }
  std::vector<Taken> taken;
  int running = WRITERS;
  int number = 0;
  while (running > 0) {
    Taken t;
    if (takeSpool(spool, dir / ("taken." + std::to_string(number)), t)) {
      taken.push_back(t);
      ++number;
    }
    for (pid_t& pid : writers) {
      int status = 0;
      if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
        pid = -1;
        --running;
      }
    }
  }
  Taken last;
  if (takeSpool(spool, dir / ("taken." + std::to_string(number)), last)) taken.push_back(last);
  EXPECT_GT(taken.size(), 1U) << "the spool was taken away while the writers wrote";

  std::map<int, std::vector<int>> seen;  // writer -> its line numbers in the order found
  for (const Taken& t : taken) {
    const std::string content = readFile(t.path);
    EXPECT_EQ(static_cast<off_t>(content.size()), t.size) << t.path << " grew after it was taken";
    std::istringstream in(content);
    std::string line;
    while (std::getline(in, line)) {
      int w = -1;
      int i = -1;
      ASSERT_EQ(std::sscanf(line.c_str(), "{\"writer\":%d,\"line\":%d,", &w, &i), 2) << line;
      const std::string whole =
          "{\"writer\":" + std::to_string(w) + ",\"line\":" + std::to_string(i) + ",\"pad\":\"" +
          std::string(static_cast<std::size_t>(50 + 37 * i % 300), 'p') + "\"}";
      EXPECT_EQ(line, whole);
      seen[w].push_back(i);
    }
  }
  for (int w = 0; w < WRITERS; ++w) {
    std::vector<int> expected(LINES);
    for (int i = 0; i < LINES; ++i) expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(seen[w], expected) << "writer " << w << ": every line once, in order";
  }
}

}  // namespace
