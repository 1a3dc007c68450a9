// Scratch directories, lock-holding children, the counting sleeper and the unprivileged
// child used by the file routine tests.
#include "tests/support/file_fixture.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/dos/dos.h"

namespace support_test {

namespace {

SleepCounter* activeCounter = nullptr;

constexpr uid_t NOBODY = 65534;

}  // namespace

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") +
                        "/velmo-support-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  chmod(pattern.c_str(), 0755);
  root_ = pattern + "/";
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Give back write permission first, so that read-only entries can be removed.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root_, ignored)) {
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
      chmod(entry.path().c_str(), 0755);
    }
  }
  std::filesystem::remove_all(root_, ignored);
}

std::string ScratchDir::write(const std::string& relative, const std::string& bytes,
                              mode_t permissions) const {
  const std::string full = path(relative);
  unlink(full.c_str());
  {
    std::ofstream out(full, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      throw std::runtime_error("cannot write " + full);
    }
  }
  chmod(full.c_str(), permissions);
  return full;
}

std::string ScratchDir::makeDirectory(const std::string& relative) const {
  const std::string full = path(relative);
  std::filesystem::create_directories(full);
  chmod(full.c_str(), 0755);
  return full;
}

LockHolder::LockHolder(const std::string& path, int kind) {
  int ready[2];
  int hold[2];
  if (pipe(ready) != 0) {
    return;
  }
  if (pipe(hold) != 0) {
    close(ready[0]);
    close(ready[1]);
    return;
  }
  child_ = fork();
  if (child_ == 0) {
    close(ready[0]);
    close(hold[1]);
    const int fd = open(path.c_str(), O_RDONLY);
    const char answer = fd >= 0 && flock(fd, kind) == 0 ? 'L' : 'F';
    if (write(ready[1], &answer, 1) != 1) {
      _exit(1);
    }
    char ignored = 0;
    while (read(hold[0], &ignored, 1) > 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(hold[0]);
  releaseFd_ = hold[1];
  char answer = 0;
  holding_ = child_ > 0 && read(ready[0], &answer, 1) == 1 && answer == 'L';
  close(ready[0]);
}

LockHolder::~LockHolder() { release(); }

void LockHolder::release() {
  if (releaseFd_ >= 0) {
    close(releaseFd_);
    releaseFd_ = -1;
  }
  if (child_ > 0) {
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = -1;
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
  const pid_t child = fork();
  if (child < 0) {
    return -1;
  }
  if (child == 0) {
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)) {
      _exit(255);
    }
    _exit(check() & 0xFF);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) == 255) {
    return -1;
  }
  return WEXITSTATUS(status);
}

}  // namespace support_test
