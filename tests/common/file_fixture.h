// Test fixtures for the file routines: a scratch directory removed with its contents, a
// child process that holds an advisory lock on a file, a counting sleeper that replaces the
// one-second pause, and a child process that runs a check without root's privileges.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dos/os2_types.h"
#include "tests/common/child_fixture.h"
#include "tests/common/temp_tree_fixture.h"

namespace support_test {

// The temporary tree as the file routines' tests spell it: write() and makeDirectory()
// (which gives its path without a trailing "/").
class ScratchDir : public velmo_test::TempTree {
 public:
  std::string write(const std::string& relative, const std::string& bytes,
                    mode_t permissions = 0644) const {
    return addFile(relative, bytes, permissions);
  }
  std::string makeDirectory(const std::string& relative) const {
    std::string full = addDirectory(relative);
    full.pop_back();
    return full;
  }
};

// A child process that holds flock(kind) on a file from construction until release() or
// destruction. The lock belongs to the child's own open file description, so it conflicts
// with this process's opens exactly as another program's lock would.
class LockHolder {
 public:
  LockHolder(const std::string& path, int kind);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool holding() const { return holding_; }
  // Ends the child, which drops the lock; returns once the child has gone.
  void release();

 private:
  velmo_test::ChildRun child_;
  int releaseFd_ = -1;
  bool holding_ = false;
};

// Installs a sleeper that records every pause instead of waiting, and restores the previous
// sleeper when it goes. onSleep, when set, runs after each recorded pause with its count.
class SleepCounter {
 public:
  SleepCounter();
  ~SleepCounter();
  SleepCounter(const SleepCounter&) = delete;
  SleepCounter& operator=(const SleepCounter&) = delete;

  int count() const { return static_cast<int>(pauses_.size()); }
  // True when every recorded pause asked for exactly msec milliseconds.
  bool allPausesWere(ULONG msec) const;
  std::function<void(int)> onSleep;

 private:
  static void record(ULONG msec);
  std::vector<ULONG> pauses_;
  void (*previous_)(ULONG) = nullptr;
};

// Runs check in a forked child that, when this process is root, first becomes the user
// "nobody" (65534), so that permission refusals hold. Returns the child's exit code (check's
// result, 0..255), or -1 when the child could not drop its privileges or did not exit.
int runUnprivileged(const std::function<int()>& check);

}  // namespace support_test
