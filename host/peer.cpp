// The protocol peer: framing, phases, order and limits checked message by message.
#include "host/peer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fdio/wait.h"
#include "fdio/write_all.h"
#include "host/diz_extract.h"
#include "host/hex.h"
#include "host/message_reader.h"
#include "host/outgoing_request.h"
#include "host/request_json.h"
#include "host/stop_signals.h"

namespace host {
namespace {

enum class AreaListState { NotAsked, Listing, Finished, Unknown };

const char* commandName(bool phase2, std::uint8_t cmd) {
  if (phase2) {
    switch (cmd) {
      case CMD_HATCH:
        return "HATCH";
      case CMD_END:
        return "END";
      default:
        return "UNKNOWN";
    }
  }
  switch (cmd) {
    case CMD_SETTINGS:
      return "SETTINGS";
    case CMD_FIRST_AREA:
      return "FIRST_AREA";
    case CMD_NEXT_AREA:
      return "NEXT_AREA";
    case CMD_FIND_AREA:
      return "FIND_AREA";
    case CMD_EXTRACT_DIZ:
      return "EXTRACT_DIZ";
    case CMD_DIALOG_DONE:
      return "DIALOG_DONE";
    default:
      return "UNKNOWN";
  }
}

const char* dizName(std::uint8_t status) {
  switch (status) {
    case DIZ_UNPACK_FAILED:
      return "DIZ_UNPACK_FAILED";
    case DIZ_NOT_FOUND:
      return "DIZ_NOT_FOUND";
    case DIZ_UNKNOWN_ARCHIVE:
      return "DIZ_UNKNOWN_ARCHIVE";
    case DIZ_OK:
      return "DIZ_OK";
    default:
      return "no status name";
  }
}

std::string settingsSummary(const BbsSettings& s) {
  char text[160];
  std::snprintf(text, sizeof text,
                "(lineLength %d, contChar %s, contColumn %d, bbsFlags 0x%04x, dizAvailable %u)",
                static_cast<int>(s.lineLength),
                quoteBytes(std::string(1, static_cast<char>(s.contChar))).c_str(),
                static_cast<int>(s.contColumn), static_cast<unsigned>(s.bbsFlags),
                static_cast<unsigned>(s.dizAvailable));
  return text;
}

class Session {
 public:
  Session(const PeerConfig& config, HostPipes& pipes, Transcript& transcript, JsonSink& json)
      : config_(config),
        pipes_(pipes),
        transcript_(transcript),
        json_(json),
        reader_(pipes.fromChild.get()) {}

  PeerResult run();

 private:
  // Each returns false when the conversation ends there (result_ says how). handle checks the
  // command against the phase and passes it to its handler; `at` is the command byte's offset.
  bool handle(std::uint8_t cmd, std::uint64_t at);
  // A command byte the phase does not know.
  bool unknownCommand(std::uint8_t cmd, std::uint64_t at);
  bool onSettings(std::uint64_t at);
  bool onFirstArea(std::uint64_t at);
  bool onNextArea(std::uint64_t at);
  bool onFindArea(std::uint64_t at);
  bool onExtractDiz(std::uint64_t at);
  bool onDialogDone(std::uint64_t at);
  bool onHatch();
  bool onEnd();
  // The reply to CMD_FIRST_AREA and CMD_NEXT_AREA: the next tag, empty after the last.
  bool sendNextTag();
  // True when the area list was asked for and ended; otherwise the deviation, for CMD_<name>.
  bool areaListFinished(std::uint64_t at, const char* name);
  // The string argument of a command that may come only after the area list: read, then the
  // order checked, then --hangup-after.
  bool readAfterAreaList(std::uint8_t cmd, const char* name, std::size_t limit, bool mayBeEmpty,
                         std::uint64_t at, std::string& text);
  // The fault plan leaves the message being handled unanswered.
  bool hangsUpHere() const { return config_.faults.hangsUpAt(number_); }
  bool hangUp();
  bool readString(std::uint8_t cmd, const char* name, std::size_t limit, bool mayBeEmpty,
                  std::string& text);
  bool readHatch(HatchRequest& request);
  bool deviation(std::uint64_t at, const std::string& what);
  // The child closed its end inside `item` of a message.
  bool closedInside(std::uint64_t at, const char* item);
  // A read that did not get its bytes: the stop, or the child's end inside `item`.
  bool shortRead(ReadEnd end, std::uint64_t at, const char* item);
  bool stopped();
  // Stores the request's line and says whether it may be acknowledged.
  bool store(const HatchRequest& request, std::uint8_t status, HandOver& handover);
  // Waits `delay`, or less when a stop signal comes.
  static void pause(std::chrono::milliseconds delay);
  // Tells the operator, once for each, of an entry that kept a description from being
  // unpacked in the working directory ("" names none).
  void noteInTheWay(const std::string& entry);

  // Sends `proper`, or what the fault plan puts in its place, after the plan's delay.
  void reply(const Reply& proper);
  void sendRaw(const std::string& bytes);
  const term::Codepage& page() const {
    return config_.codepage != nullptr ? *config_.codepage : *term::Codepage::byNumber(437);
  }
  void closePipes() {
    pipes_.toChild.reset();
    pipes_.fromChild.reset();
  }

  const PeerConfig& config_;
  HostPipes& pipes_;
  Transcript& transcript_;
  JsonSink& json_;
  MessageReader reader_;
  PeerResult result_;

  std::uint32_t number_ = 0;  // of the message being handled
  std::uint64_t messageAt_ = 0;
  bool phase2_ = false;
  AreaListState areaList_ = AreaListState::NotAsked;
  std::size_t nextArea_ = 0;
  bool writeFailed_ = false;
  std::vector<std::string> notedInTheWay_;
};

PeerResult Session::run() {
  for (;;) {
    std::uint8_t cmd = 0;
    const std::uint64_t at = reader_.offset();
    const ReadEnd end = reader_.read(&cmd, 1);
    if (end == ReadEnd::Stopped) {
      stopped();
      break;
    }
    if (end != ReadEnd::Whole) {
      transcript_.line("-- the program closed its end after " + std::to_string(number_) +
                       " messages, without CMD_END");
      result_.end = PeerEnd::ChildClosed;
      result_.notes.push_back("the program ended without CMD_END after " + std::to_string(number_) +
                              " messages");
      break;
    }
    ++number_;
    result_.messages = number_;
    messageAt_ = at;
    if (!handle(cmd, at)) {
      break;
    }
  }
  closePipes();
  return result_;
}

bool Session::deviation(std::uint64_t at, const std::string& what) {
  result_.end = PeerEnd::ProtocolError;
  result_.error = "protocol error in message " + std::to_string(number_) + " at byte offset " +
                  std::to_string(at) + ": " + what;
  transcript_.line("!! " + result_.error);
  closePipes();
  return false;
}

bool Session::closedInside(std::uint64_t at, const char* item) {
  return deviation(at, std::string("the program closed its end inside the ") + item);
}

bool Session::shortRead(ReadEnd end, std::uint64_t at, const char* item) {
  return end == ReadEnd::Stopped ? stopped() : closedInside(at, item);
}

bool Session::stopped() {
  result_.end = PeerEnd::Stopped;
  transcript_.line(std::string("-- stopped by ") + stopSignalName(stopSignal()) + " in message " +
                   std::to_string(number_));
  closePipes();
  return false;
}

void Session::pause(std::chrono::milliseconds delay) {
  // An interrupt cuts the delay short: the program is about to end the conversation.
  const int interruptsBefore = interruptCount();
  const auto until = fdio::Clock::now() + delay;
  for (;;) {
    if (stopSignal() != 0 || interruptCount() != interruptsBefore ||
        fdio::waitFor(-1, fdio::Direction::Readable, stopFds(), until) == fdio::WaitEnd::TimedOut) {
      return;
    }
  }
}

void Session::noteInTheWay(const std::string& entry) {
  if (entry.empty() ||
      std::find(notedInTheWay_.begin(), notedInTheWay_.end(), entry) != notedInTheWay_.end()) {
    return;
  }
  notedInTheWay_.push_back(entry);
  const std::string where = quoteName(config_.workdir);
  result_.notes.push_back(
      entry == "?"
          ? "Arc Diz unpacked nothing: the working directory " + where +
                " cannot be read, so velmo-host cannot see that no File_Id.Diz stands there"
          : "Arc Diz unpacked nothing: " + entry + " stands in the working directory " + where +
                ", and velmo-host never replaces, reads or deletes it; move it " +
                "away to unpack descriptions there");
}

bool Session::readString(std::uint8_t cmd, const char* name, std::size_t limit, bool mayBeEmpty,
                         std::string& text) {
  std::uint8_t field[4];
  const std::uint64_t lengthAt = reader_.offset();
  if (const ReadEnd end = reader_.read(field, 4); end != ReadEnd::Whole) {
    return shortRead(end, lengthAt, "length field");
  }
  const std::uint32_t length = decodeLe32(field);
  const std::string what = std::string("CMD_") + name + " string";
  if (length == 0) {
    return deviation(lengthAt, what + " of length 0 (an empty string has length 1)");
  }
  if (length > limit) {
    return deviation(lengthAt, what + " of length " + std::to_string(length) + ", more than the " +
                                   std::to_string(limit) + " bytes allowed");
  }
  std::string bytes(length, '\0');
  const std::uint64_t dataAt = reader_.offset();
  if (const ReadEnd end = reader_.read(bytes.data(), length); end != ReadEnd::Whole) {
    return shortRead(end, dataAt, "string data");
  }
  // A string that may be empty is a path (CMD_EXTRACT_DIZ); the other is an area tag.
  const std::string_view shown = std::string_view(bytes).substr(0, length - 1);
  transcript_.line("> " + hexByte(cmd) + " " + name + " " +
                   shownString(length, mayBeEmpty ? quoteName(shown) : quoteText(shown, page())));
  if (bytes.back() != '\0') {
    return deviation(dataAt + length - 1, what + " does not end with its NUL");
  }
  const auto inner = bytes.find('\0');
  if (inner != length - 1) {
    return deviation(dataAt + inner, what + " of length " + std::to_string(length) +
                                         " holds a NUL at position " + std::to_string(inner) +
                                         " (the length must count the text and one NUL)");
  }
  if (!mayBeEmpty && length == 1) {
    return deviation(lengthAt, what + " is empty");
  }
  bytes.pop_back();
  text = std::move(bytes);
  return true;
}

void Session::sendRaw(const std::string& bytes) {
  if (writeFailed_ || !pipes_.toChild) {
    return;
  }
  const int error =
      fdio::writeAll(pipes_.toChild.get(), bytes.data(), bytes.size(), nullptr, stopRequested);
  if (error == EINTR) {
    return;  // the next read sees the stop
  }
  if (error != 0) {
    // The child no longer reads; its end of the other pipe closes next, which ends the run.
    writeFailed_ = true;
    transcript_.line("-- the reply could not be written: the program no longer reads");
  }
}

void Session::reply(const Reply& proper) {
  const FaultPlan& faults = config_.faults;
  if (faults.replyDelay.count() > 0) {
    pause(faults.replyDelay);
  }
  const BadReply* bad = faults.badReplyAt(number_);
  const std::optional<Reply> malformed =
      bad != nullptr ? malformedReply(bad->kind, proper) : std::nullopt;
  if (!malformed) {
    if (bad != nullptr) {
      const std::string note =
          "--bad-reply " + std::to_string(number_) + ":" + badReplyName(bad->kind) +
          " does not apply to the reply of this message; it was answered properly";
      result_.notes.push_back(note);
      transcript_.line("-- " + note);
    }
    sendRaw(proper.bytes);
    transcript_.line("< " + proper.shown);
    return;
  }
  sendRaw(malformed->bytes);
  transcript_.line("< " + malformed->shown + "  [bad reply: " + badReplyName(bad->kind) + "]");
  if (proper.shape == ReplyShape::Tag) {
    // The program may take the malformed tag for anything, the list's end included.
    areaList_ = AreaListState::Unknown;
  }
}

bool Session::readHatch(HatchRequest& request) {
  std::uint8_t field[4];
  const std::uint64_t lengthAt = reader_.offset();
  if (const ReadEnd end = reader_.read(field, 4); end != ReadEnd::Whole) {
    return shortRead(end, lengthAt, "length field");
  }
  const std::uint32_t length = decodeLe32(field);
  if (length != HATCH_REQUEST_SIZE) {
    transcript_.line("> 01 HATCH block(" + std::to_string(length) + ")");
    return deviation(lengthAt, "CMD_HATCH block of length " + std::to_string(length) + ", not " +
                                   std::to_string(HATCH_REQUEST_SIZE));
  }
  std::uint8_t record[HATCH_REQUEST_SIZE];
  const std::uint64_t dataAt = reader_.offset();
  if (const ReadEnd end = reader_.read(record, sizeof record); end != ReadEnd::Whole) {
    return shortRead(end, dataAt, "request block");
  }
  std::size_t badOffset = 0;
  const std::string error = decodeRequest(record, request, badOffset);
  if (!error.empty()) {
    transcript_.line("> 01 HATCH block(3669)");
    return deviation(dataAt + badOffset, error);
  }
  const std::string flags = "flags=0x" + hexByte(request.flags) + " (" +
                            hatchTypeName(request.flags) +
                            ((request.flags & HATCH_NOLOC) != 0 ? ", noloc)" : ")");
  transcript_.line("> 01 HATCH block(3669) area=" + quoteText(request.area, page()) +
                   " file=" + quoteName(request.file) + " replaces=" + quoteName(request.replaces) +
                   " shortDesc=" + quoteText(request.shortDesc, page()) +
                   " longDesc=" + quoteText(request.longDesc, page()) + " " + flags);
  return true;
}

// Only a request whose line is stored is acknowledged; one refused through --hatch-reply must
// not reach the output, where it would be taken for a request to carry out. After one line
// could not be stored no later one is tried: the output would have a gap where the operator
// confirmed a request.
bool Session::store(const HatchRequest& request, std::uint8_t status, HandOver& handover) {
  if (status != 1) {
    handover.reason = "--hatch-reply answers " + std::to_string(status);
    return false;
  }
  if (result_.storeFailed) {
    handover.reason = "an earlier request could not be stored";
    handover.storeFailed = true;
    return false;
  }
  std::string error;
  if (!json_.append(requestJson(request, page()), error)) {
    handover.reason = error;
    handover.storeFailed = true;
    result_.storeFailed = true;
    return false;
  }
  ++result_.requests;
  return true;
}

bool Session::hangUp() {
  transcript_.line("-- hung up after message " + std::to_string(number_) + ", without replying");
  result_.end = PeerEnd::HungUp;
  closePipes();
  return false;
}

bool Session::handle(std::uint8_t cmd, std::uint64_t at) {
  if (number_ == 1 && (phase2_ || cmd != CMD_SETTINGS)) {
    transcript_.line("> " + hexByte(cmd) + " " + commandName(phase2_, cmd));
    return deviation(at, "the first message must be CMD_SETTINGS (01), not " + hexByte(cmd));
  }
  if (phase2_) {
    switch (cmd) {
      case CMD_HATCH:
        return onHatch();
      case CMD_END:
        return onEnd();
      default:
        return unknownCommand(cmd, at);
    }
  }
  switch (cmd) {
    case CMD_SETTINGS:
      return onSettings(at);
    case CMD_FIRST_AREA:
      return onFirstArea(at);
    case CMD_NEXT_AREA:
      return onNextArea(at);
    case CMD_FIND_AREA:
      return onFindArea(at);
    case CMD_EXTRACT_DIZ:
      return onExtractDiz(at);
    case CMD_DIALOG_DONE:
      return onDialogDone(at);
    default:
      return unknownCommand(cmd, at);
  }
}

bool Session::unknownCommand(std::uint8_t cmd, std::uint64_t at) {
  transcript_.line("> " + hexByte(cmd) + " " + commandName(phase2_, cmd));
  return deviation(at, "unknown command byte " + hexByte(cmd) + (phase2_ ? " after" : " before") +
                           " CMD_DIALOG_DONE");
}

bool Session::onSettings(std::uint64_t at) {
  transcript_.line("> 01 SETTINGS");
  if (number_ != 1) {
    return deviation(at, "CMD_SETTINGS sent a second time");
  }
  if (hangsUpHere()) {
    return hangUp();
  }
  const auto block = encodeSettings(config_.settings);
  std::string bytes = lengthField(BBS_SETTINGS_SIZE);
  bytes.append(reinterpret_cast<const char*>(block.data()), block.size());
  reply({ReplyShape::Settings, bytes,
         "block(15) " + hexBytes(std::string_view(bytes).substr(4), ' ') + " " +
             settingsSummary(config_.settings)});
  return true;
}

bool Session::onFirstArea(std::uint64_t at) {
  transcript_.line("> " + hexByte(CMD_FIRST_AREA) + " FIRST_AREA");
  if (areaList_ != AreaListState::NotAsked) {
    return deviation(at, "CMD_FIRST_AREA sent a second time");
  }
  nextArea_ = 0;
  return sendNextTag();
}

bool Session::onNextArea(std::uint64_t at) {
  transcript_.line("> " + hexByte(CMD_NEXT_AREA) + " NEXT_AREA");
  if (areaList_ == AreaListState::NotAsked) {
    return deviation(at, "CMD_NEXT_AREA before CMD_FIRST_AREA");
  }
  if (areaList_ == AreaListState::Finished) {
    return deviation(at, "CMD_NEXT_AREA after the empty tag that ended the area list");
  }
  return sendNextTag();
}

bool Session::sendNextTag() {
  if (hangsUpHere()) {
    return hangUp();
  }
  const auto& areas = config_.areas->areas();
  const std::string tag = nextArea_ < areas.size() ? areas[nextArea_].tag : std::string();
  if (nextArea_ < areas.size()) {
    ++nextArea_;
  }
  areaList_ = tag.empty() ? AreaListState::Finished : AreaListState::Listing;
  const std::string bytes = frameString(tag);
  reply({ReplyShape::Tag, bytes, shownString(tag.size() + 1, quoteBytes(tag))});
  return true;
}

bool Session::areaListFinished(std::uint64_t at, const char* name) {
  if (areaList_ == AreaListState::NotAsked) {
    return deviation(at, std::string("CMD_") + name + " before the area list was asked for");
  }
  if (areaList_ == AreaListState::Listing) {
    return deviation(at, std::string("CMD_") + name +
                             " before the area list was finished (the last tag was not empty)");
  }
  return true;
}

bool Session::readAfterAreaList(std::uint8_t cmd, const char* name, std::size_t limit,
                                bool mayBeEmpty, std::uint64_t at, std::string& text) {
  if (!readString(cmd, name, limit, mayBeEmpty, text)) {
    return false;
  }
  if (!areaListFinished(at, name)) {
    return false;
  }
  if (hangsUpHere()) {
    return hangUp();
  }
  return true;
}

bool Session::onFindArea(std::uint64_t at) {
  std::string tag;
  if (!readAfterAreaList(CMD_FIND_AREA, "FIND_AREA", TAG_BUFFER, false, at, tag)) {
    return false;
  }
  const Area* area = config_.areas->find(tag);
  const std::string dir = area != nullptr ? area->directory : std::string();
  reply({ReplyShape::Directory, frameString(dir), shownString(dir.size() + 1, quoteName(dir))});
  return true;
}

bool Session::onExtractDiz(std::uint64_t at) {
  std::string path;
  if (!readAfterAreaList(CMD_EXTRACT_DIZ, "EXTRACT_DIZ", PATH_BUFFER, true, at, path)) {
    return false;
  }
  std::uint8_t status;
  std::string detail;
  if (config_.faults.dizStatus) {
    status = *config_.faults.dizStatus;
    detail = "forced by --diz-status";
  } else if (path.empty()) {
    status = DIZ_UNPACK_FAILED;
    detail = "empty path";
  } else {
    const std::string archive = absoluteAgainst(path, config_.workdir);
    const DizResult r = extractDiz(archive, config_.workdir, config_.dizLimits);
    if (r.stopped) {
      return stopped();
    }
    if (r.outOfMemory) {
      // The operator sees only "unpacking failed" in the dialog: say why after the run.
      result_.notes.push_back("the FILE_ID.DIZ of " + quoteName(archive) +
                              " was not unpacked: it needs more memory than --diz-max-memory "
                              "allows (" +
                              std::to_string(config_.dizLimits.maxMemory) + " bytes)");
    }
    status = r.status;
    detail = r.detail;
    noteInTheWay(r.inTheWay);
  }
  reply({ReplyShape::Byte, std::string(1, static_cast<char>(status)),
         "byte " + hexByte(status) + " (" + dizName(status) + ": " + detail + ")"});
  return true;
}

bool Session::onDialogDone(std::uint64_t at) {
  transcript_.line("> 07 DIALOG_DONE");
  if (!areaListFinished(at, "DIALOG_DONE")) {
    return false;
  }
  if (hangsUpHere()) {
    return hangUp();
  }
  phase2_ = true;
  return true;
}

bool Session::onHatch() {
  HatchRequest request;
  if (!readHatch(request)) {
    return false;
  }
  if (hangsUpHere()) {
    return hangUp();
  }
  HandOver handover;
  handover.number = static_cast<std::uint32_t>(result_.handovers.size() + 1);
  handover.request = outgoingRequest(request, *config_.areas, config_.workdir);
  const bool stored = store(handover.request, config_.faults.hatchReply.value_or(1), handover);
  if (stopSignal() != 0 && !stored) {
    result_.handovers.push_back(handover);
    return stopped();
  }
  const std::uint8_t status = stored ? 1
                                     : (config_.faults.hatchReply && *config_.faults.hatchReply != 1
                                            ? *config_.faults.hatchReply
                                            : 0);
  handover.acknowledged = status == 1;
  result_.handovers.push_back(handover);
  reply({ReplyShape::Byte, std::string(1, static_cast<char>(status)), "byte " + hexByte(status)});
  if (!stored) {
    transcript_.line("-- the request is refused and not written out: " + handover.reason);
  }
  return true;
}

bool Session::onEnd() {
  transcript_.line("> 02 END");
  if (hangsUpHere()) {
    return hangUp();
  }
  bool extra = false;
  const bool closed = reader_.closesWithin(config_.endGrace, extra);
  if (stopSignal() != 0) {
    return stopped();
  }
  if (!closed) {
    if (extra) {
      ++number_;
      return deviation(reader_.offset(), "bytes after CMD_END");
    }
    return deviation(reader_.offset(), "the program kept its end open " +
                                           std::to_string(config_.endGrace.count()) +
                                           " ms after CMD_END");
  }
  transcript_.line("-- the program closed its end after CMD_END");
  result_.end = PeerEnd::Completed;
  return false;
}

}  // namespace

PeerResult runPeer(const PeerConfig& config, HostPipes& pipes, Transcript& transcript,
                   JsonSink& json) {
  Session session(config, pipes, transcript, json);
  return session.run();
}

}  // namespace host
