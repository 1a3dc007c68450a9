// The owner of one file descriptor: closed exactly once, by close() where the result matters
// or quietly by the destructor on the way out of an error path.
#pragma once

namespace fdio {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  // Closes what this one held (quietly) and takes the other's descriptor.
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  // Closes quietly: only for paths that already failed or never wrote anything that a failed
  // close could lose. Whoever wrote through the descriptor calls close() and looks at it.
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

  // Gives the descriptor up without closing it; this one holds none afterwards.
  int release();

  // Closes the descriptor and reports the result: 0, or the errno of close(2) (EIO, ENOSPC,
  // EDQUOT, EINTR: data written may not have reached the file). The descriptor is gone
  // either way (it is never closed twice, not even after EINTR). 0 when none was held.
  int close();

  // Closes quietly (as the destructor does) and takes `fd`, -1 for none.
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

}  // namespace fdio
