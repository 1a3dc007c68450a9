// Space in a multiple list that has the focus but no cursor yet: the first item in view is
// marked and takes the cursor, instead of the key being swallowed with nothing highlighted.
#include <string>
#include <vector>

#include "platform/pm/controls/controls.h"
#include "tests/platform/pm/controls_session_fixture.h"

namespace velmo_test {
namespace {

class ListBoxSpaceTest : public ControlSession {
 protected:
  void fill(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string t = "item" + std::to_string(i);
      send(LB_LIST, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(t.c_str()));
    }
    send(LB_LIST, pm::detail::LM_SETMULTI, MPFROMSHORT(TRUE));
  }
  LONG cursor() const {
    return static_cast<LONG>(LONGFROMMR(send(LB_LIST, pm::detail::LM_QUERYCURSOR)));
  }
  bool marked(int i) const {
    return LONGFROMMR(send(LB_LIST, pm::detail::LM_QUERYMARKED, MPFROMSHORT(i))) != 0;
  }
};

struct SpaceCase {
  const char* name;
  int wheelDowns;  // notches (three rows each) the view is scrolled before Space
  int expected;    // the first item in view
};

class ListBoxFirstSpaceTest : public ListBoxSpaceTest,
                              public testing::WithParamInterface<SpaceCase> {};

TEST_P(ListBoxFirstSpaceTest, SpaceWithoutACursorMarksTheFirstItemInView) {
  const SpaceCase& c = GetParam();
  fill(30);
  focus(LB_LIST);
  for (int i = 0; i < c.wheelDowns; ++i) {
    display.wheel(rowOf(LB_LIST) + 1, columnOf(LB_LIST) + 2, false);
  }
  display.type(" ");
  display.key(term::Key::Down);
  display.type(" ");
  run();
  EXPECT_TRUE(marked(c.expected));
  EXPECT_TRUE(marked(c.expected + 1));
  EXPECT_EQ(cursor(), c.expected + 1);
  int marks = 0;
  for (int i = 0; i < 30; ++i) marks += marked(i) ? 1 : 0;
  EXPECT_EQ(marks, 2);
}

INSTANTIATE_TEST_SUITE_P(Views, ListBoxFirstSpaceTest,
                         testing::Values(SpaceCase{"top", 0, 0}, SpaceCase{"scrolled", 1, 3}),
                         [](const testing::TestParamInfo<SpaceCase>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(ListBoxSpaceTest, AnEmptyListIgnoresSpace) {
  send(LB_LIST, pm::detail::LM_SETMULTI, MPFROMSHORT(TRUE));
  focus(LB_LIST);
  display.type(" ");
  run();
  EXPECT_EQ(cursor(), static_cast<LONG>(LIT_NONE));
}

}  // namespace
}  // namespace velmo_test
