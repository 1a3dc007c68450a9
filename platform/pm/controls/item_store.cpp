// Item texts in chunks that never move, and their slots in blocks of fixed size.
#include "platform/pm/controls/item_store.h"

#include <algorithm>
#include <cstring>

namespace pm::detail {

char* ItemStore::place(std::size_t length) {
  if (chunks_.empty() || chunkSize_ - chunkUsed_ < length) {
    // Chunks grow from small to LAST_CHUNK, so that a short list holds little; a long text
    // gets a chunk of its own size.
    const std::size_t next = chunks_.empty() ? FIRST_CHUNK : std::min(chunkSize_ * 2, LAST_CHUNK);
    chunkSize_ = std::max(next, length);
    chunks_.push_back(std::unique_ptr<char[]>(new char[chunkSize_]));
    chunkUsed_ = 0;
  }
  char* at = chunks_.back().get() + chunkUsed_;
  chunkUsed_ += length;
  return at;
}

void ItemStore::insert(std::size_t index, std::string_view text) {
  if (count_ == blocks_.size() * BLOCK_SLOTS) {
    blocks_.push_back(std::unique_ptr<Slot[]>(new Slot[BLOCK_SLOTS]));
  }
  char* bytes = place(text.size());
  if (!text.empty()) {
    std::memcpy(bytes, text.data(), text.size());
  }
  const std::size_t at = std::min(index, count_);
  // The slots from `at` on move one place on, a block at a time, the last of each block
  // carried into the first place of the next.
  std::size_t last = count_;
  while (last > at) {
    const std::size_t block = (last - 1) / BLOCK_SLOTS;
    const std::size_t blockStart = block * BLOCK_SLOTS;
    const std::size_t from = std::max(at, blockStart);
    Slot* slots = blocks_[block].get();
    if (last % BLOCK_SLOTS == 0) {
      slot(last) = slots[BLOCK_SLOTS - 1];  // into the next block
      std::memmove(slots + (from - blockStart) + 1, slots + (from - blockStart),
                   (BLOCK_SLOTS - 1 - (from - blockStart)) * sizeof(Slot));
    } else {
      std::memmove(slots + (from - blockStart) + 1, slots + (from - blockStart),
                   (last - from) * sizeof(Slot));
    }
    last = from;
  }
  slot(at) = Slot{bytes, text.size()};
  ++count_;
}

void ItemStore::clear() {
  chunks_.clear();
  chunks_.shrink_to_fit();
  blocks_.clear();
  blocks_.shrink_to_fit();
  chunkSize_ = 0;
  chunkUsed_ = 0;
  count_ = 0;
}

}  // namespace pm::detail
