// The list items' store against a plain vector of strings: inserts at the end, at the front
// and anywhere between, across the boundaries of its blocks of slots and its chunks of text
// (texts longer than a chunk, empty texts), and a clear that leaves it usable again.
#include "platform/pm/controls/item_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using pm::detail::ItemStore;

void expectSame(const ItemStore& store, const std::vector<std::string>& model, int round) {
  ASSERT_EQ(store.size(), model.size()) << "round " << round;
  for (std::size_t i = 0; i < model.size(); ++i) {
    ASSERT_EQ(store[i], model[i]) << "item " << i << ", round " << round;
  }
}

TEST(ItemStoreTest, HoldsWhatAVectorOfStringsHolds) {
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1664525U + 1013904223U;
    return (seed >> 8) % n;
  };
  ItemStore store;
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string> model;
    for (int i = 0; i < 9000; ++i) {
      std::string text;
      const uint32_t kind = next(100);
      const std::size_t length = kind == 0 ? 70000 + next(1000) : kind < 5 ? 0 : 1 + next(40);
      for (std::size_t k = 0; k < length; ++k) {
        text += static_cast<char>('a' + (static_cast<std::size_t>(i) + k) % 26);
      }
      // Mostly appends, as a list is filled, and every kind of place in between.
      const uint32_t where = next(10);
      const std::size_t at = where < 6    ? model.size()
                             : where == 6 ? 0
                                          : next(static_cast<uint32_t>(model.size() + 1));
      store.insert(at, text);
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), text);
      if (i % 1500 == 0) {
        expectSame(store, model, round);
      }
    }
    expectSame(store, model, round);
    store.clear();
    EXPECT_TRUE(store.empty());
  }
}

TEST(ItemStoreTest, InsertsAtEveryPlaceAroundABlocksEnd) {
  for (std::size_t at = 4090; at <= 4100; ++at) {
    ItemStore store;
    std::vector<std::string> model;
    for (int i = 0; i < 8193; ++i) {
      model.push_back(std::to_string(i));
      store.insert(store.size(), model.back());
    }
    store.insert(at, "new");
    model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), "new");
    expectSame(store, model, static_cast<int>(at));
  }
}

}  // namespace
