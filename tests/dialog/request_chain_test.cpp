// The request chain's growth and shrinking, checked against its invariants: links both
// ways, index the position of current, head/tail/current null exactly when empty.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialog/dialog_commands.h"
#include "link/records.h"

namespace {

// Frees whatever chain a test leaves behind.
struct ChainState : DialogState {
  ~ChainState() {
    RequestNode* node = head;
    while (node != nullptr) {
      RequestNode* next = node->next;
      delete node;
      node = next;
    }
  }
};

// Clears the whole field first, so no byte of an earlier tag stays and the text is terminated. The
// text must be shorter than the field.
void tag(RequestNode* node, const std::string& text) {
  std::memset(node->request.area, 0, sizeof node->request.area);
  std::memcpy(node->request.area, text.c_str(), text.size());
}

// A chain of n requests tagged R1..Rn, with current at position `at`.
void buildChain(DialogState& state, int n, int at) {
  // appendRequest makes the new node current, which is why tag can reach it there.
  for (int i = 1; i <= n; ++i) {
    appendRequest(state, nullptr);
    tag(state.current, "R" + std::to_string(i));
  }
  state.current = state.head;
  state.index = 1;
  // current and index move in step, as walk checks later. at has to lie in 1..n, since a larger
  // value would run off the tail. For n = 5 and at = 3 this takes two steps.
  while (state.index < at) {
    state.current = state.current->next;
    ++state.index;
  }
}

// The tags from head along next, after checking every invariant of the chain.
std::vector<std::string> walk(const DialogState& state) {
  std::vector<std::string> tags;
  if (state.count == 0) {
    EXPECT_EQ(state.head, nullptr);
    EXPECT_EQ(state.tail, nullptr);
    EXPECT_EQ(state.current, nullptr);
    EXPECT_EQ(state.index, 0);
    return tags;
  }
  EXPECT_NE(state.head, nullptr);
  EXPECT_NE(state.tail, nullptr);
  // A failed EXPECT goes on, and ASSERT cannot be used in a function that returns a value, so this
  // keeps the lines below from following a null pointer.
  if (state.head == nullptr || state.tail == nullptr) {
    return tags;
  }
  EXPECT_EQ(state.head->prev, nullptr);
  EXPECT_EQ(state.tail->next, nullptr);
  int position = 0;
  // Stays 0 when current is not a node of the chain, which then fails against an index of 1 or
  // more.
  int currentPosition = 0;
  const RequestNode* previous = nullptr;
  for (const RequestNode* node = state.head; node != nullptr; node = node->next) {
    ++position;
    EXPECT_EQ(node->prev, previous) << "back link at " << position;
    if (node == state.current) {
      currentPosition = position;
    }
    tags.emplace_back(node->request.area);
    previous = node;
    // Ends the walk when the links form a loop. With count 3 it stops at the fifth node; a single
    // node too many still ends by itself and fails the count check below.
    if (position > state.count + 1) {
      ADD_FAILURE() << "chain longer than count";
      break;
    }
  }
  EXPECT_EQ(previous, state.tail);
  EXPECT_EQ(position, state.count);
  EXPECT_EQ(currentPosition, state.index) << "index is the position of current";
  return tags;
}

TEST(RequestChain, FirstAppendGivesAnEmptyCopyRequest) {
  ChainState state;
  appendRequest(state, nullptr);
  ASSERT_NE(state.current, nullptr);
  EXPECT_EQ(state.index, 1);
  EXPECT_EQ(state.count, 1);
  EXPECT_EQ(state.head, state.current);
  EXPECT_EQ(state.tail, state.current);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&state.current->request);
  // Leaves out the last byte, which holds flags and is checked on its own.
  for (std::size_t i = 0; i + 1 < sizeof(HatchRequest); ++i) {
    ASSERT_EQ(bytes[i], 0) << "byte " << i;
  }
  EXPECT_EQ(state.current->request.flags, HATCH_COPY);
  walk(state);
}

TEST(RequestChain, AppendWhileInTheMiddleGoesToTheEnd) {
  ChainState state;
  buildChain(state, 3, 2);
  appendRequest(state, nullptr);
  tag(state.current, "R4");
  EXPECT_EQ(state.index, 4);
  EXPECT_EQ(state.count, 4);
  EXPECT_EQ(state.current, state.tail);
  EXPECT_EQ(walk(state), (std::vector<std::string>{"R1", "R2", "R3", "R4"}));
}

TEST(RequestChain, AppendWithSourceCopiesEveryByteButNotTheLinks) {
  ChainState state;
  buildChain(state, 2, 1);
  RequestNode* source = state.head;
  // Bytes behind the NULs and the flags must travel too.
  std::memset(source->request.longDesc, 'x', sizeof source->request.longDesc);
  // As a string this is "xxx", yet more x bytes follow the NUL, so a copy made with string
  // functions would fail the memcmp.
  source->request.longDesc[3] = '\0';
  source->request.longDesc[sizeof source->request.longDesc - 1] = '\0';
  std::memcpy(source->request.replaces, "a\0tail", 6);
  source->request.flags = 0x83;
  appendRequest(state, source);
  EXPECT_EQ(std::memcmp(&state.current->request, &source->request, sizeof(HatchRequest)), 0);
  // The copy hangs behind R2, the old tail, and not behind its source R1.
  EXPECT_EQ(state.current->prev, state.head->next);
  EXPECT_EQ(state.current->next, nullptr);
  EXPECT_EQ(state.index, 3);
  EXPECT_EQ(walk(state), (std::vector<std::string>{"R1", "R2", "R1"}));
}

// count and at build the chain; left, current and index are what one removal has to leave.
struct RemoveCase {
  int count;
  int at;
  std::vector<std::string> left;
  const char* current;  // nullptr: empty chain
  int index;
};

class RemoveRequest : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveRequest, RelinksAndMovesCurrent) {
  const RemoveCase& c = GetParam();
  ChainState state;
  buildChain(state, c.count, c.at);
  removeRequest(state);
  EXPECT_EQ(state.count, c.count - 1);
  EXPECT_EQ(state.index, c.index);
  if (c.current == nullptr) {
    EXPECT_EQ(state.current, nullptr);
  } else {
    ASSERT_NE(state.current, nullptr);
    EXPECT_STREQ(state.current->request.area, c.current);
  }
  EXPECT_EQ(walk(state), c.left);
}

// In the first row R2 goes and R3 slides into position 2, so index stays 2 while current changes.
// In the second no node follows R3, so current steps back to R2 and index falls from 3 to 2.
INSTANTIATE_TEST_SUITE_P(
    FourCases, RemoveRequest,
    ::testing::Values(RemoveCase{3, 2, {"R1", "R3"}, "R3", 2},  // middle: next, index kept
                      RemoveCase{3, 3, {"R1", "R2"}, "R2", 2},  // tail: previous
                      RemoveCase{3, 1, {"R2", "R3"}, "R2", 1},  // head: next, index 1
                      RemoveCase{1, 1, {}, nullptr, 0},         // the only one
                      RemoveCase{2, 2, {"R1"}, "R1", 1}));

TEST(RequestChain, RemoveOnAnEmptyChainDoesNothing) {
  ChainState state;
  removeRequest(state);
  EXPECT_EQ(state.count, 0);
  walk(state);
}

TEST(RequestChain, RemovingEveryRequestFromTheMiddleEmptiesTheChain) {
  ChainState state;
  buildChain(state, 5, 3);
  std::vector<std::string> removed;
  // Starting with R3 at position 3, R4 and R5 in turn slide into that position; once R5 is gone,
  // R2 is current at 2, then R1 at 1.
  while (state.current != nullptr) {
    removed.emplace_back(state.current->request.area);
    removeRequest(state);
    walk(state);
  }
  // Current moves to the next node until the tail, then backwards.
  EXPECT_EQ(removed, (std::vector<std::string>{"R3", "R4", "R5", "R2", "R1"}));
}

}  // namespace
