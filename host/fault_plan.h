// The faults velmo-host injects into a conversation for tests, as a plan the conversation
// consults: which message goes unanswered (the pipes closed instead), which reply is replaced
// by a malformed one, how long each reply waits, and the answers forced on hatch requests and
// extractions. The proper reply is always built first; the plan only replaces, delays or
// withholds it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/options.h"

namespace host {

// What a reply carries: its shape tells which malformed forms apply to it.
enum class ReplyShape { Settings, Tag, Directory, Byte };

struct Reply {
  ReplyShape shape;
  std::string bytes;  // as they go on the wire
  std::string shown;  // as the transcript shows them, after "< "
};

struct FaultPlan {
  std::optional<std::uint8_t> hatchReply;   // every CMD_HATCH answered with this status
  std::optional<std::uint8_t> dizStatus;    // every CMD_EXTRACT_DIZ answered so, unextracted
  std::uint32_t hangupAfter = 0;            // the message not answered; 0: none
  std::vector<BadReply> badReplies;         // replies replaced by malformed ones
  std::chrono::milliseconds replyDelay{0};  // before each reply is written

  // Whether message `number` (1 for the first) is left unanswered and the pipes closed.
  bool hangsUpAt(std::uint32_t number) const { return hangupAfter != 0 && hangupAfter == number; }
  // The malformed reply asked for message `number` (the last given, when several name it);
  // nullptr when it is answered properly.
  const BadReply* badReplyAt(std::uint32_t number) const;
};

// The plan the command line asks for.
FaultPlan faultPlanOf(const HostOptions& options);

// The reply of `kind` sent in place of `proper`; nothing when that kind does not apply to a
// reply of that shape (a status byte has no malformed form, a short settings block replaces
// only the settings, a missing NUL only a string).
std::optional<Reply> malformedReply(BadReplyKind kind, const Reply& proper);

}  // namespace host
