// The ISO-8859-1 locale of the letter-case tests, built with localedef.
#include "tests/platform/pm/latin_locale_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <clocale>
#include <cstdlib>

#include "tests/common/child_fixture.h"

namespace velmo_test {
namespace {

constexpr const char* LOCALE_NAME = "en_US.ISO-8859-1";

// Runs localedef with its output thrown away; true when it ran at all (it exits 1 for mere
// warnings, so whether the locale loads is what decides).
bool runLocaledef(const std::string& target) {
  ChildRun run = startChild([&](int) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
    }
    execlp("localedef", "localedef", "-i", "en_US", "-f", "ISO-8859-1", target.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  });
  const ChildEnd end = finishChild(run, std::chrono::seconds(120));
  return end.exited && end.code != 127;
}

}  // namespace

LatinLocale::LatinLocale() {
  const char* ctype = std::setlocale(LC_CTYPE, nullptr);
  previousCtype_ = ctype != nullptr ? ctype : "C";
  if (const char* locpath = std::getenv("LOCPATH"); locpath != nullptr) {
    hadLocpath_ = true;
    previousLocpath_ = locpath;
  }
  if (!runLocaledef(dir_.path(LOCALE_NAME))) {
    return;
  }
  setenv("LOCPATH", dir_.path().c_str(), 1);
  if (std::setlocale(LC_CTYPE, LOCALE_NAME) == nullptr) {
    return;
  }
  // Read through a volatile: the compiler may fold a call with a constant as the C locale would.
  volatile int lower = 0xE4;
  volatile int upper = 0xC4;
  active_ = std::toupper(lower) == upper && std::tolower(upper) == lower;
}

LatinLocale::~LatinLocale() {
  std::setlocale(LC_CTYPE, previousCtype_.c_str());
  if (hadLocpath_) {
    setenv("LOCPATH", previousLocpath_.c_str(), 1);
  } else {
    unsetenv("LOCPATH");
  }
}

}  // namespace velmo_test
