// Scratch directories, lock-holding children, the counting sleeper and the unprivileged
// child used by the file routine tests.
#include "tests/common/file_fixture.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/dos/dos.h"

namespace support_test {

namespace {

// Lets tests meet locks, pauses and refused permissions without a second program, real waiting or
// a separate account. LockHolder and runUnprivileged put the work in a child from startChild and
// collect it with finishChild. SleepCounter swaps the sleeper for a static function, which finds
// its object through activeCounter, so one counter can be in effect at a time.
SleepCounter* activeCounter = nullptr;

constexpr uid_t NOBODY = 65534;

// Only a broken child takes this long; it is killed then.
constexpr std::chrono::milliseconds CHILD_BOUND{60000};

}  // namespace

LockHolder::LockHolder(const std::string& path, int kind) {
  int hold[2];
  if (pipe(hold) != 0) {
    return;
  }
  velmo_test::ChildStart how;
  how.captureError = false;
  child_ = velmo_test::startChild(
      [&](int readyFd) {
        // The child inherits this write end; while it kept its own copy, the read below would
        // never reach the end of the pipe.
        close(hold[1]);
        const int fd = open(path.c_str(), O_RDONLY);
        const char answer = fd >= 0 && flock(fd, kind) == 0 ? 'L' : 'F';
        if (write(readyFd, &answer, 1) != 1) {
          _exit(1);
        }
        char ignored = 0;
        // Blocks until release() closes releaseFd_, which ends the read; the lock goes with the
        // child.
        while (read(hold[0], &ignored, 1) > 0) {
        }
      },
      how);
  close(hold[0]);
  releaseFd_ = hold[1];
  char answer = 0;
  // Waits for the child's answer, so the lock is already taken or refused when the constructor
  // returns.
  holding_ = read(child_.reportFd, &answer, 1) == 1 && answer == 'L';
}

LockHolder::~LockHolder() { release(); }

void LockHolder::release() {
  if (releaseFd_ >= 0) {
    close(releaseFd_);
    releaseFd_ = -1;
  }
  // finishChild sets pid to -1, so a second call, such as the destructor's after an explicit
  // release(), does nothing here.
  if (child_.pid > 0) {
    velmo_test::finishChild(child_, CHILD_BOUND);
  }
  holding_ = false;
}

SleepCounter::SleepCounter() {
  activeCounter = this;
  previous_ = dosSetSleeper(&SleepCounter::record);
}

SleepCounter::~SleepCounter() {
  dosSetSleeper(previous_);
  activeCounter = nullptr;
}

bool SleepCounter::allPausesWere(ULONG msec) const {
  for (ULONG pause : pauses_) {
    if (pause != msec) {
      return false;
    }
  }
  return true;
}

void SleepCounter::record(ULONG msec) {
  if (activeCounter == nullptr) {
    return;
  }
  activeCounter->pauses_.push_back(msec);
  if (activeCounter->onSleep) {
    activeCounter->onSleep(activeCounter->count());
  }
}

int runUnprivileged(const std::function<int()>& check) {
  velmo_test::ChildStart how;
  how.captureError = false;
  how.exitCode = 255;
  velmo_test::ChildRun child = velmo_test::startChild(
      [&](int) {
        // The order matters: once setuid has given up root, the groups could no longer be changed.
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)) {
          _exit(255);
        }
        _exit(check() & 0xFF);
      },
      how);
  const velmo_test::ChildEnd end = velmo_test::finishChild(child, CHILD_BOUND);
  // 255 is the code for a failed drop of privileges, so it is reported as -1 and not as a result.
  if (!end.exited || end.code == 255) {
    return -1;
  }
  return end.code;
}

}  // namespace support_test
