// The failed file and --requeue: each failure kept with its reason, and only the requests
// that are sure not to have gone out put back into the spool, under its lock.
#include "hatch/failed_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hatch/requeue.h"
#include "tests/common/temp_tree_fixture.h"
#include "tests/fdio/file_contents.h"

namespace {

using fdio_test::contents;

const std::string REQUEST =
    R"({"area":"A","file":"/f.zip","replaces":"","shortDesc":"d","longDesc":"","type":"copy","noloc":false})";

TEST(FailedEntry, TheRequestWithItsReason) {
  struct Case {
    std::string line;
    bool maybeHatched;
    std::string entry;
  };
  const Case cases[] = {
      {REQUEST, false, REQUEST.substr(0, REQUEST.size() - 1) + R"(,"failure":"why"})"},
      {REQUEST, true,
       REQUEST.substr(0, REQUEST.size() - 1) + R"(,"failure":"why","maybeHatched":true})"},
      {"not json", false, R"({"failure":"why","line":"not json"})"},
      {"[1,2]", false, R"({"failure":"why","line":"[1,2]"})"},
      {"bad \xff byte", false, "{\"failure\":\"why\",\"line\":\"bad \xEF\xBF\xBD byte\"}"},
  };
  for (const Case& c : cases) {
    // The object's keys come out sorted; compare as the requeue reads them back.
    const std::string entry = hatch::failedEntry(c.line, "why", c.maybeHatched);
    EXPECT_EQ(entry.size(), c.entry.size()) << entry;
    for (const char* key : {"\"failure\":\"why\"", "\"maybeHatched\":true", "\"line\""}) {
      EXPECT_EQ(entry.find(key) != std::string::npos, c.entry.find(key) != std::string::npos)
          << key << " in " << entry;
    }
  }
}

TEST(FailedEntry, WhatMayGoBack) {
  struct Case {
    std::string entry;
    bool back;
  };
  const Case cases[] = {
      {hatch::failedEntry(REQUEST, "area unknown", false), true},
      {hatch::failedEntry(REQUEST, "halfway", true), false},
      {hatch::failedEntry("garbage", "not a request line", false), false},
      // Written by the earlier hatch script for a request interrupted while its command ran.
      {REQUEST.substr(0, REQUEST.size() - 1) +
           R"(,"failure":"interrupted while being hatched: it may have been hatched"})",
       false},
      {"garbage", false},
  };
  for (const Case& c : cases) {
    std::string request;
    EXPECT_EQ(hatch::requeueable(c.entry, request), c.back) << c.entry;
    if (c.back) {
      EXPECT_EQ(request.find("failure"), std::string::npos) << request;
      EXPECT_NE(request.find("\"file\":\"/f.zip\""), std::string::npos) << request;
    }
  }
}

class RequeueTest : public ::testing::Test {
 protected:
  velmo_test::TempTree tree;
  std::string spool = tree.path("requests.jsonl");
  std::string failed = spool + ".failed";
};

TEST_F(RequeueTest, FailedEntriesAre0600AndAppended) {
  std::string error;
  ASSERT_TRUE(hatch::appendFailed(failed, "{\"a\":1}", error)) << error;
  ASSERT_TRUE(hatch::appendFailed(failed, "{\"a\":2}", error)) << error;
  EXPECT_EQ(contents(failed), "{\"a\":1}\n{\"a\":2}\n");
  struct stat info {};
  ASSERT_EQ(::stat(failed.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(RequeueTest, AFailedFileThatIsALinkIsNeverWritten) {
  const std::string target = tree.addFile("profile", "kept\n");
  ASSERT_EQ(::symlink(target.c_str(), failed.c_str()), 0);
  std::string error;
  EXPECT_FALSE(hatch::appendFailed(failed, "{\"planted\":1}", error));
  EXPECT_NE(error.find(failed), std::string::npos) << error;
  EXPECT_EQ(contents(target), "kept\n");
}

TEST_F(RequeueTest, OnlyTheSafeOnesGoBackTheRestStay) {
  tree.addFile("requests.jsonl", "waiting\n", 0600);
  const std::string keptHalfway = hatch::failedEntry(REQUEST, "halfway", true);
  const std::string keptGarbage = hatch::failedEntry("garbage", "not a request line", false);
  tree.addFile("requests.jsonl.failed",
               hatch::failedEntry(REQUEST, "area unknown", false) + "\n" + keptHalfway + "\n" +
                   keptGarbage + "\n",
               0600);
  hatch::RequeueCounts counts;
  std::string error;
  ASSERT_TRUE(hatch::requeueFailed(spool, counts, error)) << error;
  EXPECT_EQ(counts.requeued, 1);
  EXPECT_EQ(counts.kept, 2);
  std::string back;
  ASSERT_TRUE(hatch::requeueable(hatch::failedEntry(REQUEST, "x", false), back));
  EXPECT_EQ(contents(spool), "waiting\n" + back + "\n");
  EXPECT_EQ(contents(failed), keptHalfway + "\n" + keptGarbage + "\n");

  // Nothing left to put back: both files stay as they are.
  counts = {};
  ASSERT_TRUE(hatch::requeueFailed(spool, counts, error)) << error;
  EXPECT_EQ(counts.requeued, 0);
  EXPECT_EQ(contents(spool), "waiting\n" + back + "\n");
}

TEST_F(RequeueTest, AllBackRemovesTheFailedFileAndMakesTheSpool) {
  tree.addFile("requests.jsonl.failed", hatch::failedEntry(REQUEST, "gone", false) + "\n", 0600);
  hatch::RequeueCounts counts;
  std::string error;
  ASSERT_TRUE(hatch::requeueFailed(spool, counts, error)) << error;
  EXPECT_EQ(counts.requeued, 1);
  EXPECT_NE(::access(failed.c_str(), F_OK), 0);
  struct stat info {};
  ASSERT_EQ(::stat(spool.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
