// The injected faults: each malformed reply's exact bytes, where a kind does not apply, and
// which message the plan picks.
#include "host/fault_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/host/host_runner.h"

namespace {

using host::BadReplyKind;
using host::Reply;
using host::ReplyShape;
using hosttest::framed;
using hosttest::le32;

const Reply SETTINGS{ReplyShape::Settings, le32(15) + std::string(15, '\x07'), "block(15)"};
const Reply TAG{ReplyShape::Tag, framed("ALPHA"), "string(6) \"ALPHA\""};
const Reply LAST_TAG{ReplyShape::Tag, framed(""), "string(1) \"\""};
const Reply DIRECTORY{ReplyShape::Directory, framed("/srv/alpha/"), "string(12)"};
const Reply STATUS{ReplyShape::Byte, std::string(1, '\x06'), "byte 06"};

TEST(HostFaultPlan, EachMalformedReplyIsExactlyTheBytesItStandsFor) {
  const struct {
    const char* what;
    BadReplyKind kind;
    const Reply& proper;
    std::string bytes;
  } cases[] = {
      {"a tag one byte over the program's buffer", BadReplyKind::OverLong, TAG,
       framed("OVERLONG" + std::string(72, 'X'))},
      {"a directory one byte over its limit", BadReplyKind::OverLong, DIRECTORY,
       framed("/" + std::string(257, 'd') + "/")},
      {"a settings block one byte long", BadReplyKind::OverLong, SETTINGS,
       le32(16) + std::string(15, '\x07') + std::string(1, '\0')},
      {"a tag without its NUL", BadReplyKind::NoNul, TAG, le32(5) + "ALPHA"},
      {"the empty tag without its NUL", BadReplyKind::NoNul, LAST_TAG, le32(5) + "NONUL"},
      {"a directory without its NUL", BadReplyKind::NoNul, DIRECTORY, le32(11) + "/srv/alpha/"},
      {"length 0", BadReplyKind::ZeroLength, TAG, le32(0)},
      {"a short settings block", BadReplyKind::ShortSettings, SETTINGS,
       le32(14) + std::string(14, '\x07')},
      {"a huge length", BadReplyKind::HugeLength, DIRECTORY, le32(0xFFFFFFF0u)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Reply> bad = host::malformedReply(c.kind, c.proper);
    ASSERT_TRUE(bad.has_value());
    EXPECT_EQ(bad->bytes, c.bytes);
    EXPECT_EQ(bad->shape, c.proper.shape);
  }
}

TEST(HostFaultPlan, AKindThatDoesNotFitTheReplyLeavesItProper) {
  const struct {
    const char* what;
    BadReplyKind kind;
    const Reply& proper;
  } cases[] = {
      {"a status byte has no malformed form", BadReplyKind::OverLong, STATUS},
      {"nor a length", BadReplyKind::HugeLength, STATUS},
      {"a short block is only for the settings", BadReplyKind::ShortSettings, TAG},
      {"the settings have no NUL to leave out", BadReplyKind::NoNul, SETTINGS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(host::malformedReply(c.kind, c.proper).has_value());
  }
}

TEST(HostFaultPlan, ThePlanNamesTheMessagesItChanges) {
  host::FaultPlan plan;
  EXPECT_FALSE(plan.hangsUpAt(0)) << "no hang-up unless one is asked for";
  EXPECT_FALSE(plan.hangsUpAt(1));
  plan.hangupAfter = 3;
  EXPECT_FALSE(plan.hangsUpAt(2));
  EXPECT_TRUE(plan.hangsUpAt(3));

  plan.badReplies = {
      {2, BadReplyKind::NoNul}, {4, BadReplyKind::ZeroLength}, {2, BadReplyKind::HugeLength}};
  EXPECT_EQ(plan.badReplyAt(1), nullptr);
  ASSERT_NE(plan.badReplyAt(2), nullptr);
  EXPECT_EQ(plan.badReplyAt(2)->kind, BadReplyKind::HugeLength) << "the last given wins";
  ASSERT_NE(plan.badReplyAt(4), nullptr);
  EXPECT_EQ(plan.badReplyAt(4)->kind, BadReplyKind::ZeroLength);
}

}  // namespace
