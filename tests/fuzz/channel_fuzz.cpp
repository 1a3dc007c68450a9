// The channel's reply handling on arbitrary parent bytes. The input chooses a sequence of
// operations and holds the parent's replies; every operation must end as a reference reading
// of the same bytes says: with the value it gives, or in the fatal stop, never by storing a
// byte past a receiving buffer. This program provides its own fatalStop (the library's is
// then not linked in), which unwinds back here instead of ending the process, so that each
// input runs in-process with coverage feedback.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "link/parent_channel.h"
#include "link/records.h"
#include "run/fatal_stop.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

struct FatalStopReached {};

using fuzztest::require;

// The parent's replies as the channel must read them.
class ReplyModel {
 public:
  ReplyModel(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // False when fewer than n bytes are left: the channel's read comes up short.
  bool take(std::size_t n, const std::uint8_t*& bytes) {
    if (size_ - at_ < n) return false;
    bytes = data_ + at_;
    at_ += n;
    return true;
  }
  bool length(std::uint32_t& value) {
    const std::uint8_t* b = nullptr;
    if (!take(4, b)) return false;
    value = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8U |
            static_cast<std::uint32_t>(b[2]) << 16U | static_cast<std::uint32_t>(b[3]) << 24U;
    return true;
  }
  // A string of 1 to `capacity` bytes ending in NUL; false: the channel must stop.
  bool string(std::size_t capacity, std::string& text) {
    std::uint32_t n = 0;
    const std::uint8_t* b = nullptr;
    if (!length(n) || n == 0 || n > capacity || !take(n, b) || b[n - 1] != 0) return false;
    text.assign(reinterpret_cast<const char*>(b));  // up to the first NUL
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

enum Operation : std::uint8_t {
  SETTINGS,
  FIRST_AREA,
  NEXT_AREA,
  FIND_AREA,
  FIND_EMPTY,
  EXTRACT_DIZ,
  DONE,
  HATCH,
  COUNT
};

// Runs the operations on the channel; an operation that returns must be one the model lets
// pass, with the model's value (a disagreement aborts). Before each call `stopExpected` says
// whether the model has the channel stop in it.
void runOperations(ParentChannel& channel, ReplyModel& model, const std::uint8_t* ops,
                   std::size_t count, bool& stopExpected) {
  // Exactly sized on the heap, so that a store past a buffer is caught.
  std::unique_ptr<char[]> tag(new char[AREA_TAG_SIZE]);
  std::unique_ptr<char[]> directory(new char[AREA_DIR_SIZE]);
  for (std::size_t i = 0; i < count; ++i) {
    std::string expected;
    const std::uint8_t* b = nullptr;
    bool survives = true;
    switch (ops[i] % COUNT) {
      case SETTINGS: {
        std::uint32_t n = 0;
        survives = model.length(n) && n == BBS_SETTINGS_SIZE && model.take(BBS_SETTINGS_SIZE, b);
        BbsSettings settings;
        stopExpected = !survives;
        channel.fetchSettings(settings);
        require(survives);
        BbsSettings reference;
        decodeBbsSettings(b, reference);
        require(settings.lineLength == reference.lineLength &&
                settings.contColumn == reference.contColumn &&
                settings.bbsFlags == reference.bbsFlags &&
                settings.dizAvailable == reference.dizAvailable && settings.contChar == b[4]);
        break;
      }
      case FIRST_AREA:
      case NEXT_AREA: {
        survives = model.string(AREA_TAG_SIZE, expected);
        stopExpected = !survives;
        const bool more = channel.nextArea(tag.get(), ops[i] % COUNT == FIRST_AREA);
        require(survives);
        require(std::memchr(tag.get(), 0, AREA_TAG_SIZE) != nullptr);
        require(expected == tag.get() && more == !expected.empty());
        break;
      }
      case FIND_AREA: {
        survives = model.string(AREA_DIR_SIZE - 1, expected);
        stopExpected = !survives;
        const bool found = channel.findArea("AREA", directory.get());
        require(survives);
        require(std::strlen(directory.get()) <= AREA_DIR_SIZE - 2);
        require(expected == directory.get() && found == !expected.empty());
        break;
      }
      case FIND_EMPTY:
        stopExpected = false;
        require(!channel.findArea("", directory.get()) && directory[0] == '\0');
        break;
      case EXTRACT_DIZ: {
        survives = model.take(1, b);
        stopExpected = !survives;
        const unsigned char status = channel.extractDiz("A.ZIP");
        require(survives && status == b[0]);
        break;
      }
      case DONE:
        stopExpected = false;
        channel.dialogDone();
        break;
      case HATCH:
        survives = model.take(1, b) && b[0] == 1;
        stopExpected = !survives;
        channel.sendHatch(createEmptyRequest());
        require(survives);
        break;
      default:
        break;
    }
  }
}

}  // namespace

// Stands in for the process's fatal stop: the channel must not go on after it, and here the
// way of not going on is to unwind to the harness.
void fatalStop() { throw FatalStopReached{}; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Layout: the number of operations (low 4 bits), the operations, then the parent's replies.
  if (size == 0) return 0;
  const std::size_t count = data[0] & 0x0FU;
  if (size < 1 + count) return 0;
  const std::uint8_t* ops = data + 1;
  const std::uint8_t* replies = ops + count;
  const std::size_t replySize = size - 1 - count;
  if (replySize > 65536) return 0;  // must fit the pipe before the channel reads

  int pipeFds[2];
  require(::pipe(pipeFds) == 0);
  std::size_t written = 0;
  while (written < replySize) {
    const ssize_t n = ::write(pipeFds[1], replies + written, replySize - written);
    require(n > 0);
    written += static_cast<std::size_t>(n);
  }
  ::close(pipeFds[1]);  // past the replies the channel sees the parent gone
  const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  require(sink >= 0);

  ReplyModel model(replies, replySize);
  // The destructor (CMD_END to the sink, both handles closed) runs on either way out.
  auto channel =
      std::make_unique<ParentChannel>(static_cast<HFILE>(pipeFds[0]), static_cast<HFILE>(sink));
  bool stopExpected = false;
  try {
    runOperations(*channel, model, ops, count, stopExpected);
  } catch (const FatalStopReached&) {
    require(stopExpected);  // a stop on well-formed replies is as wrong as going on after bad ones
  }
  channel.reset();
  return 0;
}
