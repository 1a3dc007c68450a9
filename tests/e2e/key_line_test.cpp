// The key line of the real binary on the common 80 x 24 terminal: on each control of the
// dialog and of the file dialog that takes the focus it begins with that control's own keys
// and what Esc does there, and every entry names its key.
#include <gtest/gtest.h>

#include "tests/common/key_line_entries_fixture.h"
#include "tests/e2e/velmo_run_fixture.h"

namespace e2e {
namespace {

using velmo_test::entryNamesAKey;
using velmo_test::keyLineEntries;

struct Stop {
  const char* where;
  std::string keys;                // from the stop before
  std::vector<std::string> first;  // the line's first entries there
};

// Whether the bottom row's entries begin with `first`.
bool lineBeginsWith(PtySession& pty, const std::vector<std::string>& first) {
  const std::vector<std::string> entries = keyLineEntries(pty.row(23));
  return entries.size() >= first.size() && std::equal(first.begin(), first.end(), entries.begin());
}

TEST(KeyLine80x24, NamesTheFocusedControlsKeysEverywhere) {
  ScratchDir dir;
  const std::string area = dir.mkdir("areas/files1");
  writeFile(area + "NEW.ZIP", "new");
  writeFile(area + "OLD.ZIP", "old");
  HostRun run(dir);
  std::string error;
  HostRunOptions options;
  options.hostArgs = {"--area", "FILES1=" + area};
  options.cols = 80;
  options.rows = 24;
  ASSERT_TRUE(run.start(options, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();

  const std::string esc = "Esc drop request";
  const std::string tab = "Tab next";
  const std::string fileEsc = "Esc cancel";
  const Stop stops[] = {
      {"area box", "FILES1", {"Alt+\u2193 list", esc, tab}},
      {"hatch type", std::string(key::TAB), {"Space check", "\u2190\u2192 choose", esc, tab}},
      {"File", std::string(key::TAB), {esc, tab, "Alt+W browse"}},
      {"Repl", std::string(key::TAB), {esc, tab, "Alt+W browse"}},
      {"Desc", std::string(key::TAB), {esc, tab, "Alt+W browse"}},
      {"long description", std::string(key::TAB), {"Enter new line", esc, tab}},
      {"OK", std::string(key::TAB), {"Space press", esc, tab}},
      {"Cancel", std::string(key::LEFT), {"Space press", esc, tab}},
      {"NoLoc", key::alt('l'), {"Space check", esc, tab}},
      // From NoLoc Shift+Tab goes to Repl, whose Browse chooses several files.
      {"several files: name field",
       std::string(key::SHIFT_TAB) + key::alt('w'),
       {"Enter OK", fileEsc, tab}},
      {"directory list",
       std::string(key::TAB),
       {"\u2191\u2193 move", "Enter open", "Backspace up", fileEsc}},
      {"file list",
       std::string(key::TAB),
       {"\u2191\u2193 move", "Enter take", "Space mark", fileEsc}},
      {"file dialog OK", std::string(key::TAB), {"Space press", fileEsc, tab}},
      {"file dialog Cancel", std::string(key::TAB), {"Space press", fileEsc, tab}},
      {"back in Repl", std::string(key::ESC), {esc, tab}},
      {"one file: file list",
       std::string(key::SHIFT_TAB) + key::alt('w') + std::string(key::TAB) + std::string(key::TAB),
       {"\u2191\u2193 move", "Enter take", fileEsc, tab}},
  };
  std::string before;
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.where);
    pty.send(stop.keys);
    EXPECT_TRUE(pty.waitUntil([&] { return lineBeginsWith(pty, stop.first); }, SCREEN_WAIT))
        << "'" << pty.row(23) << "'\n"
        << pty.screenText();
    pty.waitQuiet(milliseconds(100), SCREEN_WAIT);
    const std::string line = pty.row(23);
    for (const std::string& entry : keyLineEntries(line)) {
      EXPECT_TRUE(entryNamesAKey(entry)) << "'" << entry << "' in '" << line << "'";
    }
  }
  pty.send(key::ESC);
  ASSERT_TRUE(pty.waitUntil([&] { return lineBeginsWith(pty, {esc, tab}); }, SCREEN_WAIT));
  pty.send(key::F3);
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, EXIT_NOTHING_HATCHED) << pty.screenText();
}

}  // namespace
}  // namespace e2e
