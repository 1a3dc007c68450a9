// velmo-host's command line: defaults, each option's value, the program after "--", and the
// refusals with the message that names what was wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/options.h"

namespace {

using host::BadReplyKind;
using host::HostOptions;
using host::parseOptions;

std::string parse(std::vector<std::string> args, HostOptions& options) {
  std::vector<const char*> argv{"velmo-host"};
  for (const auto& a : args) argv.push_back(a.c_str());
  return parseOptions(static_cast<int>(argv.size()), argv.data(), "/base", options);
}

TEST(HostOptions, DefaultsServeSensibleSettingsAndStartVelmoWithTheHandles) {
  HostOptions o;
  ASSERT_EQ(parse({}, o), "");
  EXPECT_EQ(o.settings.lineLength, 1024);
  EXPECT_EQ(o.settings.contChar, '|');
  EXPECT_EQ(o.settings.contColumn, 31);
  EXPECT_EQ(o.settings.bbsFlags, 0);
  EXPECT_NE(o.settings.dizAvailable, 0U);
  EXPECT_TRUE(o.program.empty());
  EXPECT_FALSE(o.argsGiven);
  EXPECT_TRUE(o.areas.areas().empty());
  EXPECT_FALSE(o.hatchReply.has_value());
  EXPECT_FALSE(o.dizStatus.has_value());
  EXPECT_EQ(o.hangupAfter, 0U);
  EXPECT_TRUE(o.badReplies.empty());
  EXPECT_EQ(o.dizLimits.maxBytes, 256U * 1024 * 1024);
  EXPECT_EQ(o.dizLimits.maxSeconds, 10U);
  EXPECT_FALSE(o.quiet);
}

TEST(HostOptions, ValuesAreTakenSeparateOrAfterAnEqualsSign) {
  HostOptions o;
  ASSERT_EQ(parse({"--line-length",
                   "80",
                   "--cont-char=blank",
                   "--cont-column",
                   "-1",
                   "--bbs-flags=0x8003",
                   "--no-diz",
                   "--workdir",
                   "w",
                   "--out=o.jsonl",
                   "--transcript",
                   "t.txt",
                   "--hatch-reply",
                   "0",
                   "--diz-status=0x2a",
                   "--hangup-after",
                   "3",
                   "--bad-reply",
                   "2:over-long",
                   "--bad-reply=5:huge-length",
                   "--keep",
                   "--demo",
                   "--diz-max-bytes",
                   "0x100000",
                   "--diz-max-seconds=30",
                   "--diz-max-memory=0x4000000",
                   "--quiet"},
                  o),
            "");
  EXPECT_EQ(o.settings.lineLength, 80);
  EXPECT_EQ(o.settings.contChar, ' ');
  EXPECT_EQ(o.settings.contColumn, -1);
  EXPECT_EQ(o.settings.bbsFlags, 0x8003);
  EXPECT_EQ(o.settings.dizAvailable, 0U);
  EXPECT_EQ(o.workdir, "w");
  EXPECT_EQ(o.outPath, "o.jsonl");
  EXPECT_EQ(o.transcriptPath, "t.txt");
  EXPECT_EQ(o.hatchReply, 0);
  EXPECT_EQ(o.dizStatus, 0x2A);
  EXPECT_EQ(o.hangupAfter, 3U);
  ASSERT_EQ(o.badReplies.size(), 2U);
  EXPECT_EQ(o.badReplies[0].message, 2U);
  EXPECT_EQ(o.badReplies[0].kind, BadReplyKind::OverLong);
  EXPECT_EQ(o.badReplies[1].message, 5U);
  EXPECT_EQ(o.badReplies[1].kind, BadReplyKind::HugeLength);
  EXPECT_TRUE(o.keep);
  EXPECT_TRUE(o.demo);
  EXPECT_EQ(o.dizLimits.maxBytes, 0x100000U);
  EXPECT_EQ(o.dizLimits.maxSeconds, 30U);
  EXPECT_EQ(o.dizLimits.maxMemory, 0x4000000U);
  EXPECT_TRUE(o.quiet);
}

TEST(HostOptions, EveryBadReplyKindHasItsName) {
  const std::pair<const char*, BadReplyKind> kinds[] = {
      {"over-long", BadReplyKind::OverLong},     {"no-nul", BadReplyKind::NoNul},
      {"zero-length", BadReplyKind::ZeroLength}, {"short-settings", BadReplyKind::ShortSettings},
      {"huge-length", BadReplyKind::HugeLength},
  };
  for (const auto& [name, kind] : kinds) {
    HostOptions o;
    ASSERT_EQ(parse({"--bad-reply", std::string("1:") + name}, o), "") << name;
    ASSERT_EQ(o.badReplies.size(), 1U);
    EXPECT_EQ(o.badReplies[0].kind, kind) << name;
    EXPECT_STREQ(host::badReplyName(kind), name);
  }
}

TEST(HostOptions, EverythingAfterTheDoubleDashIsTheProgramAndItsArguments) {
  HostOptions o;
  ASSERT_EQ(parse({"--area", "A=/a", "--", "./child", "--area", "{read}", "x"}, o), "");
  EXPECT_EQ(o.program, "./child");
  EXPECT_EQ(o.programArgs, (std::vector<std::string>{"--area", "{read}", "x"}));
  EXPECT_TRUE(o.argsGiven);
  EXPECT_EQ(o.areas.areas().size(), 1U) << "options after -- belong to the program";

  HostOptions bare;
  ASSERT_EQ(parse({"--", "prog"}, bare), "");
  EXPECT_EQ(bare.program, "prog");
  EXPECT_FALSE(bare.argsGiven) << "without arguments the two handle numbers are passed";
}

TEST(HostOptions, AreasComeInCommandLineOrderWithAbsoluteDirectories) {
  HostOptions o;
  ASSERT_EQ(parse({"--area", "ZETA=/z", "--area=alpha=rel/dir"}, o), "");
  ASSERT_EQ(o.areas.areas().size(), 2U);
  EXPECT_EQ(o.areas.areas()[0].tag, "ZETA");
  EXPECT_EQ(o.areas.areas()[0].directory, "/z/");
  EXPECT_EQ(o.areas.areas()[1].tag, "alpha");
  EXPECT_EQ(o.areas.areas()[1].directory, "/base/rel/dir/");
}

struct Refusal {
  std::vector<std::string> args;
  const char* message;  // a part of the error text
};

TEST(HostOptions, RefusalsSayWhatWasWrong) {
  const Refusal cases[] = {
      {{"--frobnicate"}, "unknown option \"--frobnicate\""},
      {{"--line-length"}, "--line-length needs a value"},
      {{"--line-length", "1"}, "--line-length must be a number of at least 2"},
      {{"--line-length", "12x"}, "not \"12x\""},
      {{"--line-length", "99999999999"}, "--line-length must be"},
      {{"--cont-char", "ab"}, "--cont-char must be one character"},
      {{"--cont-column", "-2"}, "--cont-column must be -1 or a column number"},
      {{"--bbs-flags", "0x10000"}, "--bbs-flags must be a number from 0 to 0xFFFF"},
      {{"--hatch-reply", "256"}, "--hatch-reply must be a byte value"},
      {{"--diz-status", "-1"}, "--diz-status must be a byte value"},
      {{"--hangup-after", "0"}, "--hangup-after must be a message number from 1"},
      {{"--bad-reply", "3"}, "--bad-reply wants N:KIND"},
      {{"--bad-reply", "0:no-nul"}, "--bad-reply wants N:KIND"},
      {{"--bad-reply", "2:garbled"}, "unknown kind \"garbled\""},
      {{"--area", "NODIR"}, "--area wants TAG=DIRECTORY"},
      {{"--area", "=/x"}, "empty area tag"},
      {{"--area", "A="}, "has no directory"},
      {{"--areas", "/nonexistent/areas.txt"}, "cannot read the area list /nonexistent/areas.txt"},
      {{"--workdir"}, "--workdir needs a value"},
      {{"--out="}, "--out needs a value"},
      {{"--demo=yes"}, "--demo takes no value"},
      {{"--"}, "-- must be followed by a program"},
      {{"--diz-max-bytes", "0"}, "--diz-max-bytes must be a number of bytes from 1, not \"0\""},
      {{"--diz-max-bytes", "1k"}, "--diz-max-bytes must be a number of bytes from 1, not \"1k\""},
      {{"--diz-max-bytes"}, "--diz-max-bytes needs a value"},
      {{"--diz-max-memory", "16777215"},
       "--diz-max-memory must be a number of bytes from 16777216 (16 MiB), not \"16777215\""},
      {{"--diz-max-seconds", "0"}, "--diz-max-seconds must be a number of seconds from 1 to 86400"},
      {{"--diz-max-seconds", "86401"},
       "--diz-max-seconds must be a number of seconds from 1 to 86400"},
  };
  for (const Refusal& c : cases) {
    HostOptions o;
    const std::string error = parse(c.args, o);
    EXPECT_NE(error.find(c.message), std::string::npos) << c.args[0] << ": got \"" << error << "\"";
  }
}

TEST(HostOptions, TheCodePageComesFromTheOptionThenTheEnvironmentElse437) {
  const struct {
    const char* option;
    const char* environment;  // nullptr: unset
    int number;               // 0: refused
    const char* errorHas;
  } cases[] = {
      {"", nullptr, 437, ""},
      {"", "", 437, ""},
      {"", "866", 866, ""},
      {"", "cp850", 850, ""},
      {"866", "850", 866, ""},
      {"CP437", "866", 437, ""},
      {"1251", nullptr, 0, "--codepage must be 437, 850 or 866, not \"1251\""},
      {"", "koi8-r", 0, "VELMO_CODEPAGE must be 437, 850 or 866, not \"koi8-r\""},
  };
  for (const auto& c : cases) {
    std::string error;
    const term::Codepage* page = host::resolveCodepage(c.option, c.environment, error);
    if (c.number == 0) {
      EXPECT_EQ(page, nullptr) << c.option << "/" << (c.environment ? c.environment : "unset");
      EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
    } else {
      ASSERT_NE(page, nullptr) << c.option;
      EXPECT_EQ(page->number(), c.number)
          << c.option << "/" << (c.environment ? c.environment : "unset");
      EXPECT_EQ(error, "");
    }
  }
}

TEST(HostOptions, AnUnknownCodePageOptionIsRefusedAtParsing) {
  HostOptions o;
  EXPECT_EQ(parse({"--codepage", "1252"}, o), "--codepage must be 437, 850 or 866, not \"1252\"");
  HostOptions p;
  EXPECT_EQ(parse({"--codepage"}, p), "--codepage needs a value");
  HostOptions q;
  EXPECT_EQ(parse({"--codepage=866"}, q), "");
  EXPECT_EQ(q.codepage, "866");
}

}  // namespace
