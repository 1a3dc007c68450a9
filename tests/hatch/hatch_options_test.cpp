// velmo-hatch's command line: what each form gives, and what is refused with which words.
#include "hatch/hatch_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::string parse(const std::vector<const char*>& args, hatch::HatchOptions& out) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("velmo-hatch"));
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  return hatch::parseHatchOptions(static_cast<int>(argv.size()), argv.data(), out);
}

TEST(HatchOptions, TheFormsTaken) {
  hatch::HatchOptions o;
  ASSERT_EQ(parse({"--config", "/etc/fido/config", "--codepage=866", "--busy-wait", "5", "s"}, o),
            "");
  EXPECT_EQ(o.configPath, "/etc/fido/config");
  EXPECT_EQ(o.codepage, "866");
  EXPECT_EQ(o.busyWait, 5);
  EXPECT_EQ(o.spool, "s");
  EXPECT_FALSE(o.dryRun);

  hatch::HatchOptions d;
  ASSERT_EQ(parse({"--dry-run", "--command", "/usr/bin/tick hatch", "--", "-odd-spool"}, d), "");
  EXPECT_TRUE(d.dryRun);
  EXPECT_EQ(d.command, "/usr/bin/tick hatch");
  EXPECT_EQ(d.spool, "-odd-spool");
  EXPECT_EQ(d.busyWait, hatch::DEFAULT_BUSY_WAIT);

  hatch::HatchOptions h;
  EXPECT_EQ(parse({"--help"}, h), "");
  EXPECT_TRUE(h.help);
}

TEST(HatchOptions, WhatIsRefused) {
  struct Case {
    std::vector<const char*> args;
    const char* words;
  };
  const Case cases[] = {
      {{}, "SPOOL"},
      {{"a", "b"}, "only one SPOOL"},
      {{"--busy-wait", "x", "s"}, "--busy-wait"},
      {{"--busy-wait", "-1", "s"}, "--busy-wait"},
      {{"--busy-wait", "86401", "s"}, "--busy-wait"},
      {{"--busy-wait"}, "--busy-wait"},
      {{"--config"}, "--config needs"},
      {{"--config=", "s"}, "--config needs"},
      {{"--command", "", "s"}, "--command needs"},
      {{"--codepage"}, "--codepage"},
      {{"--frobnicate", "s"}, "unknown option \"--frobnicate\""},
      {{"--requeue", "--dry-run", "s"}, "--requeue"},
  };
  for (const Case& c : cases) {
    hatch::HatchOptions o;
    const std::string error = parse(c.args, o);
    EXPECT_NE(error.find(c.words), std::string::npos) << "\"" << error << "\"";
  }
}

}  // namespace
