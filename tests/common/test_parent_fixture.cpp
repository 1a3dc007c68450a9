// The in-process test parent: a thread on real pipes that answers as a parent must.
#include "tests/common/test_parent_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace velmo_test {

namespace {

// Answers a program over two pipes from a thread of its own. The test makes the object, hands the
// program's ends to a channel or a forked child, and calls start(), which runs serve(). That loop
// reads a command byte, then the argument if the command has one, records the message and replies,
// first by the phase 1 commands and, after the dialog is done, by those of phase 2. The message
// and error lists are shared with the test's thread under mutex_, and the flags that end or report
// the conversation are atomic.
constexpr std::size_t HATCH_BYTES = 3669;
constexpr std::size_t SETTINGS_BYTES = 15;
// The largest argument the program may send: a 260-byte path with its NUL, or a request.
constexpr std::uint32_t LARGEST_ARGUMENT = 4096;

// Setting the descriptor to -1 makes a second call harmless; serve() and the destructor may both
// close the same end.
void closeFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

}  // namespace

// Fields are little-endian without padding: the bytes 00 01 00 00 are 256, and dizAvailable starts
// at byte 11, after 4 + 1 + 4 + 2 bytes.
ParentConfig::ParentConfig() {
  // lineLength 256, contChar ' ', contColumn 31, bbsFlags 0, dizAvailable 1.
  settings = {0x00, 0x01, 0x00, 0x00, 0x20, 0x1F, 0x00, 0x00,
              0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
}

// The lowest byte goes first: 0x0102 puts 02 into byte 11, 01 into byte 12 and zeros into 13 and
// 14.
ParentConfig& ParentConfig::withDizAvailable(std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    settings[11 + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  return *this;
}

TestParent::TestParent(ParentConfig config) : config_(std::move(config)) {
  // With O_CLOEXEC a program started by exec does not inherit stray copies, which would keep a
  // pipe open and hide its end of data. A failure is only noted in errors(); the constructor does
  // not throw.
  if (::pipe2(fromProgram_, O_CLOEXEC) != 0 || ::pipe2(toProgram_, O_CLOEXEC) != 0) {
    errors_.push_back(std::string("pipe: ") + std::strerror(errno));
  }
}

// The thread must be joined before its descriptors are closed, or it could read from a number that
// has been given out again.
TestParent::~TestParent() {
  stop_ = true;
  if (thread_.joinable()) {
    thread_.join();
  }
  closeProgramEnds();
  closeFd(fromProgram_[0]);
  closeFd(toProgram_[1]);
}

// Does nothing after programEndsTaken(), as the ends then belong to the channel. After a fork it
// is needed: as long as this process holds fromProgram_[1], the thread never sees the end of data.
void TestParent::closeProgramEnds() {
  if (programEndsHeld_) {
    closeFd(toProgram_[0]);
    closeFd(fromProgram_[1]);
    programEndsHeld_ = false;
  }
}

void TestParent::closeParentEnds() {
  closeFd(fromProgram_[0]);
  closeFd(toProgram_[1]);
}

void TestParent::start() {
  thread_ = std::thread([this] { serve(); });
}

// serve() sets ended_ after its last record, so once this returns true the message list is
// complete.
bool TestParent::waitForEnd(int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!ended_.load()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::vector<ParentMessage> TestParent::messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

std::vector<std::pair<int, int>> TestParent::commandSequence() const {
  std::vector<std::pair<int, int>> sequence;
  // messages() returns a copy made under the lock, so the loop needs no lock.
  for (const ParentMessage& m : messages()) {
    sequence.emplace_back(m.phase, m.command);
  }
  return sequence;
}

std::vector<HatchRequest> TestParent::hatches() const {
  std::vector<HatchRequest> result;
  for (const ParentMessage& m : messages()) {
    // The phase has to be checked too, because command byte 1 asks for the settings in phase 1.
    if (m.phase == 2 && m.command == PHASE2_HATCH && m.blob.size() == sizeof(HatchRequest)) {
      HatchRequest request;
      std::memcpy(&request, m.blob.data(), sizeof request);
      result.push_back(request);
    }
  }
  return result;
}

std::vector<std::string> TestParent::errors() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return errors_;
}

void TestParent::fail(const std::string& what) {
  std::lock_guard<std::mutex> lock(mutex_);
  errors_.push_back(what);
}

void TestParent::record(ParentMessage message) {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.push_back(std::move(message));
}

// Reads exactly `size` bytes, waiting in short polls so that the destructor can stop the
// thread. False at the end of data or on stop.
bool TestParent::readExact(void* data, std::size_t size) {
  auto* bytes = static_cast<std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    if (stop_.load()) {
      return false;
    }
    pollfd p{fromProgram_[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, 20);
    // A timeout goes back to the stop_ check, so a silent program delays the destructor by about
    // 20 ms at most.
    if (ready <= 0) {
      continue;
    }
    const ssize_t n = ::read(fromProgram_[0], bytes + done, size - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // Zero is the end of the pipe; it also ends a message that was only partly received.
    if (n <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A pipe may take only part of the data, so the loop goes on from what was written.
bool TestParent::writeAll(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(toProgram_[1], bytes + done, size - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool TestParent::readArgument(std::vector<std::uint8_t>& bytes) {
  std::uint8_t lengthBytes[4];
  if (!readExact(lengthBytes, sizeof lengthBytes)) {
    return false;
  }
  // For example 55 0E 00 00 is 0x0E55, or 3669, the length of a hatch block.
  const std::uint32_t length = static_cast<std::uint32_t>(lengthBytes[0]) |
                               (static_cast<std::uint32_t>(lengthBytes[1]) << 8) |
                               (static_cast<std::uint32_t>(lengthBytes[2]) << 16) |
                               (static_cast<std::uint32_t>(lengthBytes[3]) << 24);
  // Checked before the resize, so that a garbled length cannot ask for gigabytes.
  if (length > LARGEST_ARGUMENT) {
    fail("argument length " + std::to_string(length));
    return false;
  }
  bytes.resize(length);
  return length == 0 || readExact(bytes.data(), length);
}

// The length includes the NUL: "AB" goes out as 3 and three bytes, the empty string as 1 and a
// single zero byte.
bool TestParent::sendString(const std::string& text) {
  const auto length = static_cast<std::uint32_t>(text.size() + 1);
  const std::uint8_t lengthBytes[4] = {
      static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
      static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
  return writeAll(lengthBytes, sizeof lengthBytes) && writeAll(text.c_str(), length);
}

void TestParent::serve() {
  int phase = 1;
  std::size_t nextArea = 0;
  bool areasDone = false;
  for (;;) {
    std::uint8_t command = 0;
    if (!readExact(&command, 1)) {
      // readExact() also fails when the destructor stops the thread, which is not the program's
      // doing.
      if (!stop_.load()) {
        sawEof_ = true;
      }
      break;
    }
    ParentMessage message;
    message.phase = phase;
    message.command = command;
    bool ok = true;

    if (phase == 1) {
      switch (command) {
        case PHASE1_SETTINGS: {
          record(message);
          const std::uint8_t lengthBytes[4] = {SETTINGS_BYTES, 0, 0, 0};
          ok = writeAll(lengthBytes, 4) && writeAll(config_.settings.data(), SETTINGS_BYTES);
          break;
        }
        case PHASE1_FIRST_AREA:
        case PHASE1_NEXT_AREA: {
          record(message);
          if (command == PHASE1_FIRST_AREA) {
            nextArea = 0;
            areasDone = false;
          } else if (areasDone) {
            // Noted as an error, but the program still gets an answer, the empty tag again.
            fail("CMD_NEXT_AREA after the empty tag");
          }
          std::string tag;
          // With areas A and B the replies are A, B and then the empty tag that ends the list.
          if (nextArea < config_.areas.size()) {
            tag = config_.areas[nextArea++];
          } else {
            areasDone = true;
          }
          ok = sendString(tag);
          break;
        }
        case PHASE1_FIND_AREA:
        case PHASE1_EXTRACT_DIZ: {
          std::vector<std::uint8_t> argument;
          // A failure inside readArgument() ends here too, so an oversized length leaves two
          // errors.
          if (!readArgument(argument) || argument.empty() || argument.back() != 0) {
            fail("bad string argument to command " + std::to_string(command));
            ok = false;
            break;
          }
          message.text.assign(argument.begin(), argument.end() - 1);
          // Recorded before the reply, so a program that has its answer can rely on the message
          // being in the list.
          record(message);
          if (command == PHASE1_FIND_AREA) {
            const auto it = config_.directories.find(message.text);
            ok = sendString(it == config_.directories.end() ? std::string() : it->second);
          } else {
            // The callback runs on this thread, not on the test's.
            const std::uint8_t status = config_.extractDiz ? config_.extractDiz(message.text) : 4;
            ok = writeAll(&status, 1);
          }
          break;
        }
        case PHASE1_DIALOG_DONE:
          record(message);
          // No reply is sent; from here on the same command bytes have their phase 2 meaning.
          phase = 2;
          break;
        default:
          record(message);
          fail("unknown command " + std::to_string(command) + " in phase 1");
          ok = false;
          break;
      }
    } else {
      switch (command) {
        case PHASE2_HATCH: {
          if (!readArgument(message.blob) || message.blob.size() != HATCH_BYTES) {
            fail("hatch block of " + std::to_string(message.blob.size()) + " bytes");
            ok = false;
            break;
          }
          record(message);
          // With replies {0, 2} the third request is answered with 1.
          const std::uint8_t reply =
              hatchCount_ < config_.hatchReplies.size() ? config_.hatchReplies[hatchCount_] : 1;
          ++hatchCount_;
          ok = writeAll(&reply, 1);
          break;
        }
        case PHASE2_END:
          record(message);
          ended_ = true;
          // Leaves the reply pipe open until the destructor, unlike the other ways out of the
          // loop.
          return;
        default:
          record(message);
          fail("unknown command " + std::to_string(command) + " in phase 2");
          ok = false;
          break;
      }
    }
    if (!ok) {
      break;
    }
  }
  // The conversation is over without CMD_END: let the program see the end of its pipe.
  closeFd(toProgram_[1]);
  ended_ = true;
}

}  // namespace velmo_test
