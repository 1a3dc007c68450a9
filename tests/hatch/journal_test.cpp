// The journal of a work file: what it records is read back by the next run, a record cut
// short by a crash is passed over, and only one run holds it at a time.
#include "hatch/journal.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "tests/common/file_fixture.h"
#include "tests/common/temp_tree_fixture.h"
#include "tests/fdio/file_contents.h"

namespace {

using fdio_test::contents;

class JournalTest : public ::testing::Test {
 protected:
  velmo_test::TempTree tree;
  std::string work = tree.addFile("spool.work.1.a", "{}\n{}\n{}\n");
};

TEST_F(JournalTest, EveryStepIsReadBackByTheNextRun) {
  {
    hatch::Journal journal;
    std::string error;
    ASSERT_EQ(journal.open(work, error), hatch::JOURNAL_OPEN) << error;
    for (const char* step :
         {"started native 1234 1700000000 1800000000", "placed /srv/area/a b.zip", "listed"}) {
      ASSERT_TRUE(journal.record(1, step, error)) << error;
    }
    ASSERT_TRUE(
        journal.recordAll(1, {"tic 2:5020/1 /tic/aa.tic", "tic 2:5020/2.7 /tic/bb.tic"}, error))
        << error;
    ASSERT_TRUE(journal.record(1, "queued 2:5020/1", error)) << error;
    ASSERT_TRUE(journal.record(2, "started command", error));
    ASSERT_TRUE(journal.record(3, "failed", error));
  }
  struct stat info {};
  ASSERT_EQ(::stat((work + ".journal").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  hatch::Journal again;
  std::string error;
  ASSERT_EQ(again.open(work, error), hatch::JOURNAL_OPEN) << error;
  const hatch::LineProgress& first = again.line(1);
  EXPECT_TRUE(first.started);
  EXPECT_FALSE(first.byCommand);
  EXPECT_EQ(first.sourceSize, 1234u);
  EXPECT_EQ(first.sourceMtime, 1700000000);
  EXPECT_EQ(first.hatchTime, 1800000000);
  EXPECT_TRUE(first.placed);
  EXPECT_EQ(first.placedPath, "/srv/area/a b.zip");
  EXPECT_TRUE(first.listed);
  const std::map<std::string, std::string> tics = {{"2:5020/1", "/tic/aa.tic"},
                                                   {"2:5020/2.7", "/tic/bb.tic"}};
  EXPECT_EQ(first.tics, tics);
  EXPECT_EQ(first.queued, std::vector<std::string>{"2:5020/1"});
  EXPECT_FALSE(first.finished);
  EXPECT_TRUE(again.line(2).started);
  EXPECT_TRUE(again.line(2).byCommand);
  EXPECT_FALSE(again.line(2).finished);
  EXPECT_TRUE(again.line(3).finished);
  EXPECT_FALSE(again.line(4).started);
}

TEST_F(JournalTest, ARecordCutShortIsPassedOverAndTheNextStandsOnItsOwnLine) {
  tree.addFile("spool.work.1.a.journal", "1 started command\n1 do");
  hatch::Journal journal;
  std::string error;
  ASSERT_EQ(journal.open(work, error), hatch::JOURNAL_OPEN) << error;
  EXPECT_TRUE(journal.line(1).started);
  EXPECT_FALSE(journal.line(1).finished);
  ASSERT_TRUE(journal.record(1, "done", error));
  EXPECT_EQ(contents(work + ".journal"), "1 started command\n1 do\n1 done\n");
}

TEST_F(JournalTest, AJournalAnotherRunHoldsIsLeftToIt) {
  tree.addFile("spool.work.1.a.journal", "");
  support_test::LockHolder other(work + ".journal", LOCK_EX);
  ASSERT_TRUE(other.holding());
  hatch::Journal journal;
  std::string error;
  EXPECT_EQ(journal.open(work, error), hatch::JOURNAL_BUSY);
  other.release();
  EXPECT_EQ(journal.open(work, error), hatch::JOURNAL_OPEN) << error;
}

TEST_F(JournalTest, APlantedLinkIsRefusedAndItsTargetUntouched) {
  const std::string target = tree.addFile("root-only", "secret\n", 0600);
  ASSERT_EQ(::symlink(target.c_str(), (work + ".journal").c_str()), 0);
  hatch::Journal journal;
  std::string error;
  EXPECT_EQ(journal.open(work, error), hatch::JOURNAL_ERROR);
  EXPECT_NE(error.find(work + ".journal"), std::string::npos) << error;
  EXPECT_EQ(contents(target), "secret\n");
}

}  // namespace
