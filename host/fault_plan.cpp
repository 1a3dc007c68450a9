// The injected faults: the plan taken from the command line, and the malformed replies.
#include "host/fault_plan.h"

#include "host/hex.h"
#include "host/transcript.h"
#include "host/wire.h"

namespace host {
namespace {

// A string reply framed whole, shown as the transcript shows proper ones.
Reply framedText(ReplyShape shape, const std::string& text) {
  return {shape, frameString(text), shownString(text.size() + 1, quoteBytes(text))};
}

}  // namespace

const BadReply* FaultPlan::badReplyAt(std::uint32_t number) const {
  const BadReply* found = nullptr;
  for (const BadReply& b : badReplies) {
    if (b.message == number) {
      found = &b;
    }
  }
  return found;
}

FaultPlan faultPlanOf(const HostOptions& options) {
  FaultPlan plan;
  plan.hatchReply = options.hatchReply;
  plan.dizStatus = options.dizStatus;
  plan.hangupAfter = options.hangupAfter;
  plan.badReplies = options.badReplies;
  plan.replyDelay = std::chrono::milliseconds(options.replyDelayMs);
  return plan;
}

std::optional<Reply> malformedReply(BadReplyKind kind, const Reply& proper) {
  const ReplyShape shape = proper.shape;
  if (shape == ReplyShape::Byte ||
      (kind == BadReplyKind::ShortSettings && shape != ReplyShape::Settings) ||
      (kind == BadReplyKind::NoNul && shape == ReplyShape::Settings)) {
    return std::nullopt;
  }
  // What follows the length field: the settings block, or a string with its NUL.
  const std::string body = proper.bytes.size() >= 4 ? proper.bytes.substr(4) : std::string();
  switch (kind) {
    case BadReplyKind::OverLong:
      if (shape == ReplyShape::Settings) {
        const std::string block = body + std::string(1, '\0');
        return Reply{shape, lengthField(static_cast<std::uint32_t>(block.size())) + block,
                     "block(" + std::to_string(block.size()) + ")"};
      }
      if (shape == ReplyShape::Tag) {
        // 80 characters and the NUL: one byte more than the program's tag buffer.
        return framedText(shape, "OVERLONG" + std::string(TAG_BUFFER - 8, 'X'));
      }
      // 259 characters and the NUL: one byte more than a directory may take.
      return framedText(shape, "/" + std::string(DIRECTORY_LIMIT - 2, 'd') + "/");
    case BadReplyKind::NoNul: {
      std::string text = body.empty() ? std::string() : body.substr(0, body.size() - 1);
      if (text.empty()) {
        text = shape == ReplyShape::Tag ? "NONUL" : "/nonul/";
      }
      return Reply{shape, lengthField(static_cast<std::uint32_t>(text.size())) + text,
                   shownString(text.size(), quoteBytes(text)) + " without NUL"};
    }
    case BadReplyKind::ZeroLength:
      return Reply{shape, lengthField(0), "length 0, no bytes"};
    case BadReplyKind::ShortSettings:
      return Reply{shape, lengthField(14) + body.substr(0, 14),
                   "block(14) " + hexBytes(std::string_view(body).substr(0, 14), ' ')};
    case BadReplyKind::HugeLength:
      return Reply{shape, lengthField(0xFFFFFFF0u), "length 0xfffffff0, no bytes"};
  }
  return std::nullopt;
}

}  // namespace host
