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
#include "host/outgoing_request.h"
#include "host/request_json.h"
#include "host/stop_signals.h"

namespace host {
namespace {

// How a read of the child's messages ended: with every byte asked for; with none or only some
// of them, the child's end being gone (end of file or a read error); or cut off by a stop
// signal or by the end of an interrupt's grace.
enum class ReadEnd { Full, Eof, Partial, Stopped };

// How long a program may stay silent after an interrupt before velmo-host ends it: closing
// the dialog and sending the rest of the conversation takes a fraction of this.
constexpr std::chrono::seconds INTERRUPT_GRACE{5};

// Reads the child's messages, keeping the offset of every byte in the child's output.
class MessageReader {
 public:
  explicit MessageReader(int fd) : fd_(fd) {}

  ReadEnd read(void* buffer, std::size_t size) {
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
      if (stopSignal() != 0) {
        return ReadEnd::Stopped;
      }
      // After an interrupt the program has a while to end the conversation; each byte it
      // sends gives it that while again.
      if (interruptCount() != interruptsSeen_) {
        interruptsSeen_ = interruptCount();
        graceUntil_ = std::chrono::steady_clock::now() + INTERRUPT_GRACE;
      }
      fdio::Clock::time_point until = fdio::NO_DEADLINE;
      if (interruptsSeen_ != 0) {
        if (fdio::Clock::now() > graceUntil_) {
          stopAfterInterrupt();
          return ReadEnd::Stopped;
        }
        until = graceUntil_;
      }
      // Waits on the stop signals too: a program that sends nothing must not hold the host.
      const fdio::WaitEnd end = fdio::waitFor(fd_, fdio::Direction::Readable, stopFds(), until);
      if (end == fdio::WaitEnd::Failed) {
        break;
      }
      if (stopSignal() != 0) {
        return ReadEnd::Stopped;
      }
      if (end != fdio::WaitEnd::Ready) {
        continue;
      }
      const ssize_t n = ::read(fd_, p + done, size - done);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        break;  // end of file, or a read error: the child's end is gone either way
      }
      done += static_cast<std::size_t>(n);
      offset_ += static_cast<std::uint64_t>(n);
      graceUntil_ = std::chrono::steady_clock::now() + INTERRUPT_GRACE;
    }
    if (done == size) {
      return ReadEnd::Full;
    }
    return done == 0 ? ReadEnd::Eof : ReadEnd::Partial;
  }

  // After CMD_END: true when the end closes within `grace` without any further byte;
  // `extra` tells whether bytes came (false: the pipe stayed open too long).
  bool closesWithin(std::chrono::milliseconds grace, bool& extra) {
    extra = false;
    const auto deadline = fdio::Clock::now() + grace;
    for (;;) {
      const fdio::WaitEnd end = fdio::waitFor(fd_, fdio::Direction::Readable, stopFds(), deadline);
      if (stopSignal() != 0) {
        return false;
      }
      if (end == fdio::WaitEnd::Interrupted) {
        continue;
      }
      if (end != fdio::WaitEnd::Ready) {
        return false;
      }
      char byte;
      const ssize_t n = ::read(fd_, &byte, 1);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n == 1) {
        extra = true;
        return false;
      }
      return true;
    }
  }

  std::uint64_t offset() const { return offset_; }

 private:
  int fd_;
  std::uint64_t offset_ = 0;
  int interruptsSeen_ = 0;
  std::chrono::steady_clock::time_point graceUntil_{};
};

enum class ReplyShape { Settings, Tag, Directory, Byte, None };

enum class AreaListState { NotAsked, Listing, Finished, Unknown };

std::string hexBytes(const std::uint8_t* bytes, std::size_t size) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    if (i != 0) {
      out.push_back(' ');
    }
    out.push_back(hex[bytes[i] >> 4]);
    out.push_back(hex[bytes[i] & 0xF]);
  }
  return out;
}

std::string hex2(std::uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x", b);
  return text;
}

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
  // --hangup-after names the message being handled: it is not answered.
  bool hangsUpHere() const { return config_.hangupAfter == number_; }
  bool hangUp();
  bool readString(std::uint8_t cmd, const char* name, std::size_t limit, bool mayBeEmpty,
                  std::string& text);
  bool readHatch(HatchRequest& request);
  bool deviation(std::uint64_t at, const std::string& what);
  bool truncated(std::uint64_t at, const char* item);
  // A read that did not get its bytes: the stop, or the child's end inside `item`.
  bool shortRead(ReadEnd got, std::uint64_t at, const char* item);
  bool stopped();
  // Stores the request's line and says whether it may be acknowledged.
  bool store(const HatchRequest& request, std::uint8_t status, HandOver& handover);
  // Waits `delay`, or less when a stop signal comes.
  static void pause(std::chrono::milliseconds delay);
  // Tells the operator, once for each, of an entry that kept a description from being
  // unpacked in the working directory ("" names none).
  void noteInTheWay(const std::string& entry);

  // Sends the proper reply, or the malformed one when --bad-reply names this message.
  void reply(ReplyShape shape, const std::string& proper, const std::string& shown);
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
    const ReadEnd got = reader_.read(&cmd, 1);
    if (got == ReadEnd::Stopped) {
      stopped();
      break;
    }
    if (got != ReadEnd::Full) {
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

bool Session::truncated(std::uint64_t at, const char* item) {
  return deviation(at, std::string("the program closed its end inside the ") + item);
}

bool Session::shortRead(ReadEnd got, std::uint64_t at, const char* item) {
  return got == ReadEnd::Stopped ? stopped() : truncated(at, item);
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
  if (const ReadEnd got = reader_.read(field, 4); got != ReadEnd::Full) {
    return shortRead(got, lengthAt, "length field");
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
  if (const ReadEnd got = reader_.read(bytes.data(), length); got != ReadEnd::Full) {
    return shortRead(got, dataAt, "string data");
  }
  // A string that may be empty is a path (CMD_EXTRACT_DIZ); the other is an area tag.
  const std::string_view shown = std::string_view(bytes).substr(0, length - 1);
  transcript_.line("> " + hex2(cmd) + " " + name + " string(" + std::to_string(length) + ") " +
                   (mayBeEmpty ? quoteName(shown) : quoteText(shown, page())));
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

void Session::reply(ReplyShape shape, const std::string& proper, const std::string& shown) {
  if (config_.replyDelay.count() > 0 && shape != ReplyShape::None) {
    pause(config_.replyDelay);
  }
  const BadReply* bad = nullptr;
  for (const BadReply& b : config_.badReplies) {
    if (b.message == number_) {
      bad = &b;
    }
  }
  if (bad == nullptr || shape == ReplyShape::Byte || shape == ReplyShape::None ||
      (bad->kind == BadReplyKind::ShortSettings && shape != ReplyShape::Settings) ||
      (bad->kind == BadReplyKind::NoNul && shape == ReplyShape::Settings)) {
    if (bad != nullptr) {
      const std::string note =
          "--bad-reply " + std::to_string(number_) + ":" + badReplyName(bad->kind) +
          " does not apply to the reply of this message; it was answered properly";
      result_.notes.push_back(note);
      transcript_.line("-- " + note);
    }
    if (shape != ReplyShape::None) {
      sendRaw(proper);
      transcript_.line("< " + shown);
    }
    return;
  }

  std::string bytes;
  auto lengthField = [](std::uint32_t length) {
    const auto f = encodeLe32(length);
    return std::string(reinterpret_cast<const char*>(f.data()), 4);
  };
  const std::string properText = proper.size() >= 4 ? proper.substr(4) : std::string();
  std::string display;
  switch (bad->kind) {
    case BadReplyKind::OverLong: {
      std::string text;
      if (shape == ReplyShape::Settings) {
        text = properText + std::string(1, '\0');
        bytes = lengthField(static_cast<std::uint32_t>(text.size())) + text;
        display = "block(" + std::to_string(text.size()) + ")";
      } else if (shape == ReplyShape::Tag) {
        text = "OVERLONG" + std::string(TAG_BUFFER - 8, 'X');  // 80 characters + NUL = 81 bytes
        bytes = frameString(text);
        display = "string(" + std::to_string(text.size() + 1) + ") " + quoteBytes(text);
      } else {
        text =
            "/" + std::string(DIRECTORY_LIMIT - 2, 'd') + "/";  // 259 characters + NUL = 260 bytes
        bytes = frameString(text);
        display = "string(" + std::to_string(text.size() + 1) + ") " + quoteBytes(text);
      }
      break;
    }
    case BadReplyKind::NoNul: {
      std::string text =
          properText.empty() ? std::string() : properText.substr(0, properText.size() - 1);
      if (text.empty()) {
        text = shape == ReplyShape::Tag ? "NONUL" : "/nonul/";
      }
      bytes = lengthField(static_cast<std::uint32_t>(text.size())) + text;
      display = "string(" + std::to_string(text.size()) + ") " + quoteBytes(text) + " without NUL";
      break;
    }
    case BadReplyKind::ZeroLength:
      bytes = lengthField(0);
      display = "length 0, no bytes";
      break;
    case BadReplyKind::ShortSettings:
      bytes = lengthField(14) + properText.substr(0, 14);
      display =
          "block(14) " + hexBytes(reinterpret_cast<const std::uint8_t*>(properText.data()), 14);
      break;
    case BadReplyKind::HugeLength:
      bytes = lengthField(0xFFFFFFF0u);
      display = "length 0xfffffff0, no bytes";
      break;
  }
  sendRaw(bytes);
  transcript_.line("< " + display + "  [bad reply: " + badReplyName(bad->kind) + "]");
  if (shape == ReplyShape::Tag) {
    areaList_ = AreaListState::Unknown;
  }
}

bool Session::readHatch(HatchRequest& request) {
  std::uint8_t field[4];
  const std::uint64_t lengthAt = reader_.offset();
  if (const ReadEnd got = reader_.read(field, 4); got != ReadEnd::Full) {
    return shortRead(got, lengthAt, "length field");
  }
  const std::uint32_t length = decodeLe32(field);
  if (length != HATCH_REQUEST_SIZE) {
    transcript_.line("> 01 HATCH block(" + std::to_string(length) + ")");
    return deviation(lengthAt, "CMD_HATCH block of length " + std::to_string(length) + ", not " +
                                   std::to_string(HATCH_REQUEST_SIZE));
  }
  std::uint8_t record[HATCH_REQUEST_SIZE];
  const std::uint64_t dataAt = reader_.offset();
  if (const ReadEnd got = reader_.read(record, sizeof record); got != ReadEnd::Full) {
    return shortRead(got, dataAt, "request block");
  }
  std::size_t badOffset = 0;
  const std::string error = decodeRequest(record, request, badOffset);
  if (!error.empty()) {
    transcript_.line("> 01 HATCH block(3669)");
    return deviation(dataAt + badOffset, error);
  }
  char flags[32];
  std::snprintf(flags, sizeof flags, "flags=0x%02x (%s%s)", request.flags,
                hatchTypeName(request.flags), (request.flags & HATCH_NOLOC) != 0 ? ", noloc" : "");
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
    transcript_.line("> " + hex2(cmd) + " " + commandName(phase2_, cmd));
    return deviation(at, "the first message must be CMD_SETTINGS (01), not " + hex2(cmd));
  }
  if (phase2_) {
    switch (cmd) {
      case CMD_HATCH:
        return onHatch();
      case CMD_END:
        return onEnd();
      default:
        transcript_.line("> " + hex2(cmd) + " " + commandName(phase2_, cmd));
        return deviation(at, "unknown command byte " + hex2(cmd) + " after CMD_DIALOG_DONE");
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
      transcript_.line("> " + hex2(cmd) + " " + commandName(phase2_, cmd));
      return deviation(at, "unknown command byte " + hex2(cmd) + " before CMD_DIALOG_DONE");
  }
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
  const auto length = encodeLe32(BBS_SETTINGS_SIZE);
  std::string bytes(reinterpret_cast<const char*>(length.data()), 4);
  bytes.append(reinterpret_cast<const char*>(block.data()), block.size());
  reply(ReplyShape::Settings, bytes,
        "block(15) " + hexBytes(block.data(), block.size()) + " " +
            settingsSummary(config_.settings));
  return true;
}

bool Session::onFirstArea(std::uint64_t at) {
  transcript_.line("> " + hex2(CMD_FIRST_AREA) + " FIRST_AREA");
  if (areaList_ != AreaListState::NotAsked) {
    return deviation(at, "CMD_FIRST_AREA sent a second time");
  }
  nextArea_ = 0;
  return sendNextTag();
}

bool Session::onNextArea(std::uint64_t at) {
  transcript_.line("> " + hex2(CMD_NEXT_AREA) + " NEXT_AREA");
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
  reply(ReplyShape::Tag, bytes,
        "string(" + std::to_string(tag.size() + 1) + ") " + quoteBytes(tag));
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
  reply(ReplyShape::Directory, frameString(dir),
        "string(" + std::to_string(dir.size() + 1) + ") " + quoteName(dir));
  return true;
}

bool Session::onExtractDiz(std::uint64_t at) {
  std::string path;
  if (!readAfterAreaList(CMD_EXTRACT_DIZ, "EXTRACT_DIZ", PATH_BUFFER, true, at, path)) {
    return false;
  }
  std::uint8_t status;
  std::string detail;
  if (config_.dizStatus) {
    status = *config_.dizStatus;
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
  reply(ReplyShape::Byte, std::string(1, static_cast<char>(status)),
        "byte " + hex2(status) + " (" + dizName(status) + ": " + detail + ")");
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
  const bool stored = store(handover.request, config_.hatchReply.value_or(1), handover);
  if (stopSignal() != 0 && !stored) {
    result_.handovers.push_back(handover);
    return stopped();
  }
  const std::uint8_t status =
      stored ? 1 : (config_.hatchReply && *config_.hatchReply != 1 ? *config_.hatchReply : 0);
  handover.acknowledged = status == 1;
  result_.handovers.push_back(handover);
  reply(ReplyShape::Byte, std::string(1, static_cast<char>(status)), "byte " + hex2(status));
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
