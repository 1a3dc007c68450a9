// Taking the spool: renamed whole to a work file under its lock; an empty or missing spool
// is left alone; whatever another account planted at its name is refused without being read,
// written or waited on.
#include "hatch/spool_take.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/common/temp_tree_fixture.h"
#include "tests/fdio/file_contents.h"

namespace {

using fdio_test::contents;

class SpoolTakeTest : public ::testing::Test {
 protected:
  velmo_test::TempTree tree;
  std::string spool = tree.path("requests.jsonl");
};

TEST_F(SpoolTakeTest, TheSpoolBecomesAWorkFileWhole) {
  tree.addFile("requests.jsonl", "one\ntwo\n", 0600);
  std::string work;
  std::string error;
  ASSERT_EQ(hatch::takeSpool(spool, work, error), hatch::TAKE_TAKEN) << error;
  EXPECT_EQ(contents(work), "one\ntwo\n");
  EXPECT_NE(::access(spool.c_str(), F_OK), 0);
  EXPECT_EQ(work.rfind(spool + ".work.", 0), 0u) << work;
  EXPECT_EQ(hatch::listWorkFiles(spool), std::vector<std::string>{work});
}

TEST_F(SpoolTakeTest, NothingToTakeFromAnEmptyOrMissingSpool) {
  std::string work;
  std::string error;
  EXPECT_EQ(hatch::takeSpool(spool, work, error), hatch::TAKE_NOTHING);
  tree.addFile("requests.jsonl", "", 0600);
  EXPECT_EQ(hatch::takeSpool(spool, work, error), hatch::TAKE_NOTHING);
  EXPECT_EQ(::access(spool.c_str(), F_OK), 0);
  EXPECT_TRUE(hatch::listWorkFiles(spool).empty());
}

TEST_F(SpoolTakeTest, WorkFilesInTheOrderTakenJournalsApart) {
  tree.addFile("requests.jsonl.work.1700000000000000002.bbbbbb", "b\n");
  tree.addFile("requests.jsonl.work.1700000000000000001.aaaaaa", "a\n");
  tree.addFile("requests.jsonl.work.1700000000000000001.aaaaaa.journal", "");
  tree.addFile("requests.jsonl.work.1600000000000000000.gone.journal", "");
  tree.addFile("requests.jsonl.failed", "");
  tree.addFile("other.jsonl.work.1.x", "");
  EXPECT_EQ(
      hatch::listWorkFiles(spool),
      (std::vector<std::string>{tree.path("requests.jsonl.work.1700000000000000001.aaaaaa"),
                                tree.path("requests.jsonl.work.1700000000000000002.bbbbbb")}));
  EXPECT_EQ(
      hatch::listOrphanJournals(spool),
      std::vector<std::string>{tree.path("requests.jsonl.work.1600000000000000000.gone.journal")});
}

// What another account may plant at the spool's name.
TEST_F(SpoolTakeTest, PlantedFilesAreRefusedNamingThePath) {
  const std::string target = tree.addFile("root-only", "secret\n", 0600);
  struct Case {
    const char* what;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"symbolic link", [&] { ASSERT_EQ(::symlink(target.c_str(), spool.c_str()), 0); }},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(spool.c_str(), 0666), 0); }},
      {"hard link", [&] { ASSERT_EQ(::link(target.c_str(), spool.c_str()), 0); }},
      {"foreign file",
       [&] {
         tree.addFile("requests.jsonl", "x\n");
         ASSERT_EQ(::chown(spool.c_str(), 4321, 4321), 0);
       }},
  };
  for (const Case& c : cases) {
    c.plant();
    std::string work;
    std::string error;
    EXPECT_EQ(hatch::takeSpool(spool, work, error), hatch::TAKE_ERROR) << c.what;
    EXPECT_NE(error.find(spool), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(hatch::listWorkFiles(spool).empty()) << c.what;
    EXPECT_EQ(contents(target), "secret\n");
    ::unlink(spool.c_str());
  }
}

TEST_F(SpoolTakeTest, TheLockForRequeueMakesAMissingSpool0600) {
  hatch::SpoolLock lock;
  std::string error;
  ASSERT_GE(lock.lock(spool, true, error), 0) << error;
  EXPECT_TRUE(lock.created());
  struct stat info {};
  ASSERT_EQ(::stat(spool.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
