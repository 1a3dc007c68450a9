// The run as the parent sees it: the command-line check, the handles, the order of the
// conversation, delivery in chain order, the fatal stops and the exit codes. The run ends
// its process, so each case runs it in a child.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "link/records.h"
#include "platform/pm/pm_host.h"
#include "platform/term/scripted_display.h"
#include "run/run.h"
#include "tests/common/child_fixture.h"
#include "tests/common/temp_tree_fixture.h"
#include "tests/common/test_parent_fixture.h"

namespace {

using velmo_test::ParentConfig;
using velmo_test::TestParent;

// Each row pairs a text with the value it must give, in the manner of atol: leading white space is
// skipped, one sign is accepted, and reading stops at the first character that is no digit. So "12
// 13" gives 12, and " + 4" gives 0 because the blank after the sign ends the number before any
// digit.
TEST(HandleArgument, ConvertsInTheMannerOfADecimalConversion) {
  struct Case {
    const char* text;
    LONG value;
  };
  // The last rows fix the range: 2147483648 is one too many and stays at 2147483647 instead of
  // wrapping, as do twenty nines. The lowest value is written as -2147483647 - 1 because the
  // literal 2147483648 does not fit a 32-bit int.
  const Case cases[] = {
      {"7", 7},
      {"  12", 12},
      {"\t\n 5", 5},
      {"+9", 9},
      {"-3", -3},
      {"42abc", 42},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {" + 4", 0},
      {"007", 7},
      {"12 13", 12},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"99999999999999999999", 2147483647},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(handleArgument(c.text), c.value) << '"' << c.text << '"';
  }
}

using ChildOutcome = velmo_test::ChildEnd;

// Forks; the child runs body(reportFd) with its standard error on a pipe and must end its
// process; the parent starts the test parent (when given) and waits, at most 30 seconds.
ChildOutcome runInChild(TestParent* parent, const std::function<void(int)>& body) {
  velmo_test::ChildStart how;
  // 99 is none of the codes that the cases expect (0, 1, 8 and 255), so a body that came back
  // could not pass for a proper end.
  how.exitCode = 99;  // the run never returns
  velmo_test::ChildRun child = velmo_test::startChild(
      [&](int reportFd) {
        // After the fork both processes hold the same descriptors, so each side closes the ends
        // that belong to the other. A stray copy of a write end would keep the reader from seeing
        // the end of the data.
        if (parent != nullptr) {
          parent->closeParentEnds();
        }
        body(reportFd);
      },
      how);
  // The test parent starts only after the fork, so its side of the conversation runs in this
  // process alone.
  if (parent != nullptr) {
    parent->closeProgramEnds();
    parent->start();
  }
  const ChildOutcome outcome = velmo_test::finishChild(child, std::chrono::seconds(30));
  if (outcome.timedOut) {
    ADD_FAILURE() << "the child did not end within 30 seconds";
  }
  // The child is gone by now. The cases read messages() and commandSequence() after this function
  // returns, so the conversation has to be over before it does.
  if (parent != nullptr) {
    EXPECT_TRUE(parent->waitForEnd(5000));
  }
  return outcome;
}

void report(int fd, const std::string& text) {
  const ssize_t n = ::write(fd, text.data(), text.size());
  (void)n;
}

// Runs velmo with the given arguments on a scripted display of 100 x 30 that `script` fills.
[[noreturn]] void runVelmo(const std::vector<std::string>& arguments,
                           const std::function<void(term::ScriptedDisplay&)>& script,
                           const DLGTEMPLATE* dialog = nullptr) {
  static term::ScriptedDisplay display(100, 30);
  // The script is filled before the run begins: its calls queue input that the dialog takes later.
  script(display);
  pm::useDisplay(&display);
  static std::vector<std::string> storage;
  static std::vector<char*> argv;
  // argv points into the strings of storage, so storage must be complete before the first pointer
  // is taken; a later insertion could move the strings. The list ends with a null pointer as for
  // main, but the count leaves it out: two handles give a count of 3.
  storage = arguments;
  storage.insert(storage.begin(), "velmo");
  for (std::string& s : storage) {
    argv.push_back(s.data());
  }
  argv.push_back(nullptr);
  if (dialog != nullptr) {
    velmoRun(static_cast<int>(storage.size()), argv.data(), *dialog);
  }
  velmoRun(static_cast<int>(storage.size()), argv.data());
}

// The order is part of the command line: the handle to read from, then the one to write to.
// Descriptors keep their numbers across the fork, so the child can use them as given here.
std::vector<std::string> handleArguments(const TestParent& parent) {
  return {std::to_string(parent.programRead()), std::to_string(parent.programWrite())};
}

const std::string refusal = "This program is part of QUARN\nIt cannot be invoked by the user.";

// The parameter is the number of arguments after the program name.
class WrongCommandLine : public ::testing::TestWithParam<int> {};

TEST_P(WrongCommandLine, ShowsTheMessageAndExitsWithOneSendingNothing) {
  TestParent parent{ParentConfig()};
  const int count = GetParam();
  const ChildOutcome outcome = runInChild(&parent, [&](int fd) {
    // The responder runs in the child while the box is up, so the journal shows what had happened
    // by then: the one alarm must sound before the message, not after it.
    pm::setMessageBoxResponder([fd](const pm::MessageBoxRecord& box) {
      const auto& alarms = pm::journal().alarms;
      report(fd, "alarms=" + std::to_string(alarms.size()) +
                     (alarms.empty() ? "" : ":" + std::to_string(alarms.front())) + " parent=" +
                     std::to_string(box.parent) + " owner=" + std::to_string(box.owner) +
                     " caption=" + (box.hasCaption ? "1" : "0") + " id=" + std::to_string(box.id) +
                     " style=" + std::to_string(box.style) + " text=" + box.text);
      return static_cast<ULONG>(MBID_ENTER);
    });
    // resize cuts or pads the two valid handles: 0 leaves nothing, 1 leaves the read handle, and 3
    // adds a surplus "3". The last case shows that the count decides, even where the first two
    // arguments would work.
    std::vector<std::string> arguments = handleArguments(parent);
    arguments.resize(static_cast<std::size_t>(count), "3");
    runVelmo(arguments, [](term::ScriptedDisplay&) {});
  });
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.code, 1);
  EXPECT_EQ(outcome.report, "alarms=1:" + std::to_string(WA_ERROR) +
                                " parent=1 owner=1 caption=0 id=0 style=71 text=" + refusal);
  EXPECT_TRUE(parent.messages().empty());
  EXPECT_TRUE(parent.sawEndOfData());
  EXPECT_EQ(outcome.standardError, "");
}

// 2 is left out because it is the count that the run accepts.
INSTANTIATE_TEST_SUITE_P(ArgumentCounts, WrongCommandLine, ::testing::Values(0, 1, 3));

// Two arguments pass the command-line check, so the failure comes from using the handles. That is
// why the code is 255 with a line on standard error, not 1 with a message box.
TEST(Run, UnusableHandlesEndInTheFatalStop) {
  const ChildOutcome outcome = runInChild(nullptr, [](int) {
    runVelmo({"987", "986"}, [](term::ScriptedDisplay&) {});
  });
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.code, 255);
  EXPECT_EQ(outcome.standardError, "ABNORMAL TERMINATION\r\n");
}

// Neither text has a digit, so handleArgument gives 0 for both, as it does for "abc".
TEST(Run, HandlesWithoutDigitsAreZeroAndFailLikeAnyUnusableHandle) {
  // 0 as the write handle: the child's standard input is a closed pipe here.
  const ChildOutcome outcome = runInChild(nullptr, [](int) {
    ::close(0);
    runVelmo({"x", "y"}, [](term::ScriptedDisplay&) {});
  });
  EXPECT_EQ(outcome.code, 255);
  EXPECT_EQ(outcome.standardError, "ABNORMAL TERMINATION\r\n");
}

// Fills the shown request through the keyboard: area, Tab to the radio group, Tab to File,
// Tab to Repl, Tab to Desc; the type stays Copy.
void composeByKeyboard(term::ScriptedDisplay& display, const std::string& area,
                       const std::string& file, const std::string& desc) {
  display.type(area);
  display.key(term::Key::Tab);
  display.key(term::Key::Tab);
  display.type(file);
  display.key(term::Key::Tab);
  display.key(term::Key::Tab);
  display.type(desc);
}

TEST(Run, DeliversTheConfirmedRequestsInChainOrderThenEnds) {
  velmo_test::TempTree tree;
  const std::string file = tree.addFile("area/new.zip", "zip");
  ParentConfig config;
  // The list costs one command for each area and one more whose empty answer ends it: {1, 2}
  // first, then {1, 3}. Two areas give {1, 2}, {1, 3}, {1, 3}; a configuration without areas gives
  // {1, 2} alone.
  config.areas = {"BETA", "ALPHA"};
  config.directories = {{"ALPHA", tree.path("area/")}};
  TestParent parent(config);
  const ChildOutcome outcome = runInChild(&parent, [&](int) {
    runVelmo(handleArguments(parent), [&](term::ScriptedDisplay& display) {
      composeByKeyboard(display, "ALPHA", file, "first");
      display.alt('n');
      composeByKeyboard(display, "ALPHA", file, "second");
      display.alt('n');
      composeByKeyboard(display, "ALPHA", file, "third");
      display.alt('o');
    });
  });
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_TRUE(parent.errors().empty());
  // No {2, 1} comes before {1, 7}: the look-ups happen while the dialog is open, but the confirmed
  // requests wait in the chain until it is done.
  const std::vector<std::pair<int, int>> expected = {
      {1, 1}, {1, 2}, {1, 3}, {1, 3},   // settings, BETA, ALPHA, end of the list
      {1, 4}, {1, 4}, {1, 4}, {1, 7},   // three look-ups, dialog done
      {2, 1}, {2, 1}, {2, 1}, {2, 2}};  // three hatches, end
  EXPECT_EQ(parent.commandSequence(), expected);
  const std::vector<HatchRequest> hatches = parent.hatches();
  // A wrong count must stop the case here, since the loop indexes three entries.
  ASSERT_EQ(hatches.size(), 3u);
  const char* descs[] = {"first", "second", "third"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(hatches[i].area, "ALPHA");
    EXPECT_STREQ(hatches[i].file, file.c_str());
    EXPECT_STREQ(hatches[i].shortDesc, descs[i]);
    EXPECT_EQ(hatches[i].flags, HATCH_COPY);
  }
}

// Closing is an ordinary end: the area was typed but not confirmed, so neither a look-up {1, 4}
// nor a hatch {2, 1} goes out, yet {2, 2} is still sent and the code is 0.
TEST(Run, ClosingTheDialogSendsNoRequest) {
  ParentConfig config;
  config.areas = {"ONE"};
  TestParent parent(config);
  const ChildOutcome outcome = runInChild(&parent, [&](int) {
    runVelmo(handleArguments(parent), [&](term::ScriptedDisplay& display) {
      display.type("ONE");
      display.key(term::Key::F4, term::MOD_ALT);
    });
  });
  EXPECT_EQ(outcome.code, 0);
  // Settings, ONE, the empty tag that ends the list, dialog done, end.
  const std::vector<std::pair<int, int>> expected = {{1, 1}, {1, 2}, {1, 3}, {1, 7}, {2, 2}};
  EXPECT_EQ(parent.commandSequence(), expected);
}

// Two requests are in the chain, but the 0 that answers the first stops the run: there is one {2,
// 1} and no {2, 2}. The parent learns of the stop from the end of the data.
TEST(Run, AHatchAnsweredWithZeroStopsWithoutTheEnd) {
  velmo_test::TempTree tree;
  const std::string file = tree.addFile("area/new.zip", "zip");
  ParentConfig config;
  config.directories = {{"A", tree.path("area/")}};
  config.hatchReplies = {0};
  TestParent parent(config);
  const ChildOutcome outcome = runInChild(&parent, [&](int) {
    runVelmo(handleArguments(parent), [&](term::ScriptedDisplay& display) {
      composeByKeyboard(display, "A", file, "one");
      display.alt('n');
      composeByKeyboard(display, "A", file, "two");
      display.alt('o');
    });
  });
  EXPECT_EQ(outcome.code, 255);
  EXPECT_EQ(outcome.standardError, "ABNORMAL TERMINATION\r\n");
  const std::vector<std::pair<int, int>> expected = {{1, 1}, {1, 2}, {1, 4},
                                                     {1, 4}, {1, 7}, {2, 1}};
  EXPECT_EQ(parent.commandSequence(), expected);
  EXPECT_TRUE(parent.sawEndOfData());
}

// The template handed over has the id 99, which is not the one the run looks for. {1, 1} alone
// shows that the dialog is needed before the list of areas is asked for.
TEST(Run, AMissingDialogResourceIsAFatalStopAfterTheSettings) {
  TestParent parent{ParentConfig()};
  static const DLGITEM frame[] = {{99, WC_FRAME, "Other", WS_VISIBLE, 0, 0, 40, 16, FCF_TITLEBAR}};
  static const DLGTEMPLATE other = {99, 437, frame, 1};
  const ChildOutcome outcome = runInChild(&parent, [&](int) {
    runVelmo(
        handleArguments(parent), [](term::ScriptedDisplay&) {}, &other);
  });
  EXPECT_EQ(outcome.code, 255);
  EXPECT_EQ(outcome.standardError, "ABNORMAL TERMINATION\r\n");
  const std::vector<std::pair<int, int>> expected = {{1, 1}};
  EXPECT_EQ(parent.commandSequence(), expected);
}

#if !defined(__SANITIZE_ADDRESS__)
// The queued step asks for 2^62 bytes while the dialog is open, more than any allocator can grant.
// The run must then end with 8 and a silent standard error, unlike the fatal stop with 255.
// AddressSanitizer answers such a request with its own report, so the case is left out of that
// build.
TEST(Run, AnAllocationThatFailsEndsWithEight) {
  ParentConfig config;
  TestParent parent(config);
  const ChildOutcome outcome = runInChild(&parent, [&](int) {
    runVelmo(handleArguments(parent), [&](term::ScriptedDisplay& display) {
      display.then([] {
        void* p = ::operator new (std::size_t{1} << 62);
        ::operator delete(p);
      });
    });
  });
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.code, 8);
  EXPECT_EQ(outcome.standardError, "");
  // Nothing more reaches the parent once memory has run out.
  const std::vector<std::pair<int, int>> expected = {{1, 1}, {1, 2}};
  EXPECT_EQ(parent.commandSequence(), expected);
}
#endif

}  // namespace
