// A parent for model-level tests: two real pipes and a thread that keeps the parent's side
// of the conversation (settings, area list, area look-ups, FILE_ID.DIZ extraction, hatch
// requests, the end) and records every message it received, in order.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/records.h"
#include "platform/dos/os2_types.h"

namespace velmo_test {

// Command bytes as the parent reads them, by phase.
constexpr std::uint8_t PHASE1_SETTINGS = 1;
constexpr std::uint8_t PHASE1_FIRST_AREA = 2;
constexpr std::uint8_t PHASE1_NEXT_AREA = 3;
constexpr std::uint8_t PHASE1_FIND_AREA = 4;
constexpr std::uint8_t PHASE1_EXTRACT_DIZ = 6;
constexpr std::uint8_t PHASE1_DIALOG_DONE = 7;
constexpr std::uint8_t PHASE2_HATCH = 1;
constexpr std::uint8_t PHASE2_END = 2;

// One message as the parent received it.
struct ParentMessage {
  int phase = 1;
  std::uint8_t command = 0;
  std::string text;                // the string argument (without its NUL), if any
  std::vector<std::uint8_t> blob;  // the block argument (CMD_HATCH), if any
};

struct ParentConfig {
  // The 15 settings bytes exactly as they go on the wire (little-endian fields).
  std::array<std::uint8_t, 15> settings{};
  // Area tags in the order the parent sends them.
  std::vector<std::string> areas;
  // Area tag -> directory; a tag missing here is answered with the empty string.
  std::map<std::string, std::string> directories;
  // Answer to CMD_EXTRACT_DIZ for the given path (may also place File_Id.Diz); default 4.
  std::function<std::uint8_t(const std::string& path)> extractDiz;
  // Answers to CMD_HATCH, one per request in order; past the end, 1.
  std::vector<std::uint8_t> hatchReplies;

  ParentConfig();
  // Settings with the given dizAvailable, written little-endian into bytes 11-14.
  ParentConfig& withDizAvailable(std::uint32_t value);
};

class TestParent {
 public:
  explicit TestParent(ParentConfig config);
  ~TestParent();
  TestParent(const TestParent&) = delete;
  TestParent& operator=(const TestParent&) = delete;

  // The program's ends: it reads the parent's replies from programRead() and writes its
  // messages to programWrite().
  HFILE programRead() const { return static_cast<HFILE>(toProgram_[0]); }
  HFILE programWrite() const { return static_cast<HFILE>(fromProgram_[1]); }
  // The program (a channel in this process) now owns its ends and closes them.
  void programEndsTaken() { programEndsHeld_ = false; }
  // Closes this process's copies of the program's ends (after a fork handed them on).
  void closeProgramEnds();
  // In a forked child that runs the program: closes the parent's ends it inherited, so that
  // each side sees the other's end of data.
  void closeParentEnds();

  // Starts answering. Separate from construction so that a test can fork first.
  void start();
  // Waits until the conversation ended (CMD_END, or the program's end of the pipe closed,
  // or a protocol error), at most `milliseconds`. True when it ended.
  bool waitForEnd(int milliseconds);

  std::vector<ParentMessage> messages() const;
  // The command bytes received, in order, as "phase.command" pairs, e.g. {1,1},{1,2}.
  std::vector<std::pair<int, int>> commandSequence() const;
  // The hatch requests received, in order.
  std::vector<HatchRequest> hatches() const;
  // Whether the program closed its write end without CMD_END (seen as end of data).
  bool sawEndOfData() const { return sawEof_.load(); }
  // Protocol deviations noticed (unknown command, wrong lengths, short argument).
  std::vector<std::string> errors() const;

 private:
  void serve();
  bool readExact(void* data, std::size_t size);
  bool writeAll(const void* data, std::size_t size);
  bool readArgument(std::vector<std::uint8_t>& bytes);
  bool sendString(const std::string& text);
  void fail(const std::string& what);
  void record(ParentMessage message);

  ParentConfig config_;
  int fromProgram_[2] = {-1, -1};  // the program writes [1], the parent reads [0]
  int toProgram_[2] = {-1, -1};    // the parent writes [1], the program reads [0]
  bool programEndsHeld_ = true;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::atomic<bool> sawEof_{false};
  mutable std::mutex mutex_;
  std::vector<ParentMessage> messages_;
  std::vector<std::string> errors_;
  std::size_t hatchCount_ = 0;
};

}  // namespace velmo_test
