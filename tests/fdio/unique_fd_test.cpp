// The descriptor owner closes exactly once: a move hands the descriptor on, close() reports,
// the destructor and an assignment close what was held.
#include "fdio/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosesWhatItHoldsOnceWhicheverWayItGoes) {
  int number = -1;
  {
    fdio::UniqueFd a(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    number = a.get();
    ASSERT_GE(number, 0);
    fdio::UniqueFd b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), number);
    fdio::UniqueFd c;
    c = std::move(b);
    EXPECT_TRUE(isOpen(number));
  }
  EXPECT_FALSE(isOpen(number));

  fdio::UniqueFd held(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int first = held.get();
  held = fdio::UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  EXPECT_FALSE(isOpen(first) && first != held.get());
  const int second = held.get();
  EXPECT_EQ(held.close(), 0);
  EXPECT_FALSE(held);
  EXPECT_FALSE(isOpen(second));
  EXPECT_EQ(held.close(), 0);  // nothing held: nothing closed
}

TEST(UniqueFd, CloseReportsItsError) {
  // A number that is no open descriptor: close(2) fails with EBADF, and close() says so.
  fdio::UniqueFd bogus(100000);
  EXPECT_EQ(bogus.close(), EBADF);
  EXPECT_FALSE(bogus);
}

TEST(UniqueFd, ReleaseGivesTheDescriptorUpOpen) {
  fdio::UniqueFd a(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int fd = a.release();
  EXPECT_FALSE(a);
  EXPECT_TRUE(isOpen(fd));
  ::close(fd);
}

TEST(UniqueFd, TheQuietCloseKeepsTheErrnoOfTheFailure) {
  fdio::UniqueFd bogus(100000);
  errno = ENOSPC;
  bogus.reset();
  EXPECT_EQ(errno, ENOSPC);
}

}  // namespace
