// The outbound of a link: flow-file names per address and flavour, the busy flag (ours, the
// mailer's, a stale one of ours), and the two queued lines with what a flow file names.
#include "hatch/outbound.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/common/temp_tree_fixture.h"
#include "tests/fdio/file_contents.h"

namespace {

using fdio_test::contents;
using nodeconfig::Flavour;
using nodeconfig::FtnAddress;

struct FlowCase {
  FtnAddress link;
  Flavour flavour;
  const char* path;
};

TEST(FlowFilePath, ZoneDirectoriesPointsAndFlavours) {
  const FlowCase cases[] = {
      {{2, 5020, 1, 0}, Flavour::Normal, "/out/139c0001.flo"},
      {{2, 104, 36, 0}, Flavour::Hold, "/out/00680024.hlo"},
      {{2, 104, 36, 0}, Flavour::Crash, "/out/00680024.clo"},
      {{2, 104, 36, 0}, Flavour::Direct, "/out/00680024.dlo"},
      {{2, 104, 36, 0}, Flavour::Immediate, "/out/00680024.ilo"},
      {{1, 104, 36, 0}, Flavour::Normal, "/out.001/00680024.flo"},
      {{39, 1, 2, 0}, Flavour::Normal, "/out.027/00010002.flo"},
      {{4095, 1, 2, 0}, Flavour::Normal, "/out.fff/00010002.flo"},
      {{4096, 1, 2, 0}, Flavour::Normal, "/out.1000/00010002.flo"},
      {{2, 104, 36, 45}, Flavour::Normal, "/out/00680024.pnt/0000002d.flo"},
      {{3, 65535, 65535, 65535}, Flavour::Crash, "/out.003/ffffffff.pnt/0000ffff.clo"},
  };
  for (const FlowCase& c : cases) {
    EXPECT_EQ(hatch::flowFilePath("/out", 2, c.link, c.flavour), c.path);
  }
}

class BusyFlagTest : public ::testing::Test {
 protected:
  velmo_test::TempTree tree;
  std::string dir = tree.path("out");
  std::string flag = dir + "/13bc0001.bsy";
};

TEST_F(BusyFlagTest, AppearsWithOurPidAndGoesOnRelease) {
  hatch::BusyFlag busy;
  std::string error;
  ASSERT_EQ(busy.acquire(dir, "13bc0001", 0, error), hatch::OUTBOUND_OK) << error;
  EXPECT_EQ(contents(flag), std::to_string(::getpid()) + " velmo-hatch\n");
  ASSERT_TRUE(busy.release(error)) << error;
  EXPECT_NE(::access(flag.c_str(), F_OK), 0);
  // No temporary file is left beside it.
  EXPECT_NE(::access((flag + "." + std::to_string(::getpid()) + ".new").c_str(), F_OK), 0);
}

TEST_F(BusyFlagTest, TheMailersFlagIsWaitedForThenReported) {
  tree.addFile("out/13bc0001.bsy", "4242\n");
  hatch::BusyFlag busy;
  std::string error;
  EXPECT_EQ(busy.acquire(dir, "13bc0001", 0, error), hatch::OUTBOUND_BUSY);
  EXPECT_NE(error.find(flag), std::string::npos) << error;
  EXPECT_EQ(contents(flag), "4242\n");
}

TEST_F(BusyFlagTest, AFlagLetGoWhileWaitingIsTaken) {
  tree.addFile("out/13bc0001.bsy", "4242\n");
  std::thread mailer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::unlink(flag.c_str());
  });
  hatch::BusyFlag busy;
  std::string error;
  const int result = busy.acquire(dir, "13bc0001", 30, error);
  mailer.join();
  ASSERT_EQ(result, hatch::OUTBOUND_OK) << error;
  EXPECT_EQ(contents(flag), std::to_string(::getpid()) + " velmo-hatch\n");
}

// Flags whose process is gone: ours are cleared, anyone else's are left to their owner.
TEST_F(BusyFlagTest, OnlyOurOwnStaleFlagIsCleared) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::string dead = std::to_string(child);
  struct Case {
    std::string content;
    int result;
  };
  const Case cases[] = {
      {dead + " velmo-hatch\n", hatch::OUTBOUND_OK},
      {dead + "\n", hatch::OUTBOUND_BUSY},
      {dead + " binkd\n", hatch::OUTBOUND_BUSY},
      {std::to_string(::getppid()) + " velmo-hatch\n", hatch::OUTBOUND_BUSY},  // alive
  };
  for (const Case& c : cases) {
    tree.addFile("out/13bc0001.bsy", c.content);
    hatch::BusyFlag busy;
    std::string error;
    EXPECT_EQ(busy.acquire(dir, "13bc0001", 0, error), c.result) << c.content;
    if (c.result == hatch::OUTBOUND_BUSY) {
      EXPECT_EQ(contents(flag), c.content);
    }
    ::unlink(flag.c_str());
  }
}

TEST_F(BusyFlagTest, MissingZoneAndPointDirectoriesAreMade) {
  const std::string deep = tree.path("out.003/00680024.pnt");
  hatch::BusyFlag busy;
  std::string error;
  ASSERT_EQ(busy.acquire(deep, "0000002d", 0, error), hatch::OUTBOUND_OK) << error;
  struct stat info {};
  ASSERT_EQ(::stat(deep.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
}

class FlowQueueTest : public ::testing::Test {
 protected:
  velmo_test::TempTree tree;
  std::string flow = tree.path("00680024.flo");
  std::string file = "/srv/files/new.zip";
  std::string tic = "/srv/tic/abcd1234.tic";
};

TEST_F(FlowQueueTest, TwoLinesAppendedAndThenNamed) {
  std::string error;
  bool names = true;
  ASSERT_EQ(hatch::flowNamesFile(flow, tic, names, error), hatch::OUTBOUND_OK) << error;
  EXPECT_FALSE(names);
  ASSERT_EQ(hatch::queueFileWithTic(flow, file, tic, error), hatch::OUTBOUND_OK) << error;
  ASSERT_EQ(hatch::queueFileWithTic(flow, "/srv/b.zip", "/srv/tic/b.tic", error),
            hatch::OUTBOUND_OK);
  EXPECT_EQ(contents(flow), file + "\n^" + tic + "\n/srv/b.zip\n^/srv/tic/b.tic\n");
  ASSERT_EQ(hatch::flowNamesFile(flow, tic, names, error), hatch::OUTBOUND_OK);
  EXPECT_TRUE(names);
}

TEST_F(FlowQueueTest, WhatCountsAsNamingTheTic) {
  struct Case {
    const char* content;
    bool names;
  };
  const Case cases[] = {
      {"^/srv/tic/abcd1234.tic\n", true}, {"-/srv/tic/abcd1234.tic\r\n", true},
      {"~/srv/tic/abcd1234.tic", true},  // marked sent, no line end
      {"/srv/tic/abcd1234.tic\n", true},  {"^/srv/tic/abcd1234.tic.old\n", false},
      {"^/srv/tic/abcd1234.ti\n", false}, {"#/srv/other.tic\n/srv/tic/abcd1234.tic2\n", false},
  };
  for (const Case& c : cases) {
    tree.addFile("00680024.flo", c.content);
    bool names = !c.names;
    std::string error;
    ASSERT_EQ(hatch::flowNamesFile(flow, tic, names, error), hatch::OUTBOUND_OK) << error;
    EXPECT_EQ(names, c.names) << c.content;
  }
}

TEST_F(FlowQueueTest, AHandWrittenLastLineKeepsItsOwnLine) {
  tree.addFile("00680024.flo", "/srv/old.zip");
  std::string error;
  ASSERT_EQ(hatch::queueFileWithTic(flow, file, tic, error), hatch::OUTBOUND_OK) << error;
  EXPECT_EQ(contents(flow), "/srv/old.zip\n" + file + "\n^" + tic + "\n");
}

TEST_F(FlowQueueTest, NamesAFlowLineCannotCarryAreRefused) {
  const char* names[] = {"relative.zip", "/srv/two\nlines.zip", "/srv/cr\r.zip", ""};
  for (const char* name : names) {
    std::string error;
    EXPECT_EQ(hatch::queueFileWithTic(flow, name, tic, error), hatch::OUTBOUND_ERROR) << name;
    EXPECT_EQ(hatch::queueFileWithTic(flow, file, name, error), hatch::OUTBOUND_ERROR) << name;
  }
  EXPECT_NE(::access(flow.c_str(), F_OK), 0);
}

TEST_F(FlowQueueTest, ALinkAtTheFlowFileIsNeverWrittenThrough) {
  const std::string target = tree.addFile("elsewhere", "kept\n");
  ASSERT_EQ(::symlink(target.c_str(), flow.c_str()), 0);
  std::string error;
  EXPECT_EQ(hatch::queueFileWithTic(flow, file, tic, error), hatch::OUTBOUND_ERROR);
  EXPECT_NE(error.find(flow), std::string::npos) << error;
  EXPECT_EQ(contents(target), "kept\n");
}

}  // namespace
