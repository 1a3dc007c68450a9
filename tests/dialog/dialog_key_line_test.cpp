// The key line under dialog 100 as the operator sees it on the terminal's bottom row: the
// keys for where the focus is, the field an import would fill now, and the dialog whole
// above it on the common 80 x 24 terminal.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dialog/hatchdlg.h"
#include "tests/dialog/dialog_harness_fixture.h"

namespace {

using velmo_test::DialogHarness;

std::vector<std::string> rowsOf(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    rows.push_back(line);
  }
  return rows;
}

// The bottom row of the terminal as the last present left it.
std::string keyLine(DialogHarness& h) {
  const std::vector<std::string> rows = rowsOf(h.display().text());
  return rows.size() == static_cast<std::size_t>(h.display().rows()) ? rows.back() : "";
}

TEST(DialogKeyLine, Print) {
  DialogHarness h(velmo_test::ParentConfig(), 80, 24);
  h.then([&] { std::printf("%s\n", h.display().text().c_str()); });
  h.display().key(term::Key::Tab);
  h.then([&] { std::printf("[%s]\n", keyLine(h).c_str()); });
  h.display().key(term::Key::Tab);
  h.then([&] { std::printf("[%s]\n", keyLine(h).c_str()); });
  h.display().key(term::Key::BackTab);
  h.display().key(term::Key::BackTab);
  h.display().key(term::Key::BackTab);
  h.then([&] { std::printf("[%s]\n", keyLine(h).c_str()); });
  h.display().key(term::Key::BackTab);
  h.then([&] { std::printf("[%s]\n", keyLine(h).c_str()); });
  h.thenClose();
  h.run();
  h.deliver();
}

TEST(DialogKeyLine, Print2) {
  DialogHarness h(velmo_test::ParentConfig(), 120, 30);
  h.then([&] { std::printf("[%s]\n", keyLine(h).c_str()); });
  h.display().key(term::Key::F4);
  h.then([&] { std::printf("[%s]\n", keyLine(h).c_str()); });
  h.display().key(term::Key::Escape);
  h.display().alt('w');
  h.then([&] { std::printf("%s\n", h.display().text().c_str()); });
  h.display().key(term::Key::Tab);
  h.then([&] { std::printf("[%s]\n", keyLine(h).c_str()); });
  h.display().key(term::Key::Escape);
  h.display().alt('o');
  h.then([&] { std::printf("%s\n", h.display().text().c_str()); });
  h.display().key(term::Key::Enter);
  h.thenClose();
  h.run();
  h.deliver();
}

}  // namespace
