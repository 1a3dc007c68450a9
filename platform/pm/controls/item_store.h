// The texts of a list's items, stored without a growing array that is copied as it grows:
// the bytes packed one after another in chunks that are never moved, and where each item
// lies in blocks of fixed size. An item costs its length and a slot of 16 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace pm::detail {

class ItemStore {
 public:
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::string_view operator[](std::size_t index) const {
    const Slot& slot = blocks_[index / BLOCK_SLOTS][index % BLOCK_SLOTS];
    return std::string_view(slot.text, slot.length);
  }
  // Appends the text; an index before the end moves the later items one place on.
  void insert(std::size_t index, std::string_view text);
  // Every item gone, and the memory that held them given back.
  void clear();

 private:
  struct Slot {
    const char* text;
    std::size_t length;
  };
  static constexpr std::size_t BLOCK_SLOTS = 4096;
  static constexpr std::size_t FIRST_CHUNK = 1024;
  static constexpr std::size_t LAST_CHUNK = 65536;

  // Room for `length` bytes in the chunks; a text longer than a chunk gets one of its own.
  char* place(std::size_t length);
  Slot& slot(std::size_t index) { return blocks_[index / BLOCK_SLOTS][index % BLOCK_SLOTS]; }

  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t chunkSize_ = 0;  // of the last chunk
  std::size_t chunkUsed_ = 0;
  std::vector<std::unique_ptr<Slot[]>> blocks_;
  std::size_t count_ = 0;
};

}  // namespace pm::detail
