// Replaces the global allocation functions. A failed allocation behaves as the language
// defines it: the installed new-handler is called (the program's ends the process), and only
// without one does the allocation throw (or return null for the nothrow forms).
#include "tests/faults/alloc_fault.h"

#include <cstdlib>
#include <new>

namespace {

// These start as constants, so allocations made while other globals are still being constructed
// already find the fault unarmed.
bool armed = false;
std::size_t failAt = 0;
std::size_t count = 0;

// Counting starts at 1 and the test is for equality, so one arming fails one allocation: with
// failAt 3 the first two succeed, the third fails and the fourth succeeds. With 0 none fails, but
// the count still runs.
bool failNow() {
  if (!armed) {
    return false;
  }
  ++count;
  return count == failAt;
}

void* allocate(std::size_t size, std::size_t alignment, bool nothrow) {
  // malloc(0) may return null, which would look like a failure here.
  if (size == 0) {
    size = 1;
  }
  bool fail = failNow();
  for (;;) {
    if (!fail) {
      // aligned_alloc is given a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 =
      // 128. Smaller alignments, and the 0 of the plain forms, are met by malloc.
      void* p = alignment > alignof(std::max_align_t)
                    ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                    : std::malloc(size);
      if (p != nullptr) {
        return p;
      }
    }
    // The injected failure holds for one pass. If the handler returns, the next pass really tries
    // to allocate.
    fail = false;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      if (nothrow) {
        return nullptr;
      }
      throw std::bad_alloc();
    }
    handler();
  }
}

}  // namespace

namespace velmo_test {

// Arming again restarts the count from zero.
void armAllocationFault(std::size_t k) {
  failAt = k;
  count = 0;
  armed = true;
}

// Includes the allocation that was made to fail and those after it.
std::size_t allocationsSinceArmed() { return count; }

}  // namespace velmo_test

void* operator new(std::size_t size) { return allocate(size, 0, false); }
void* operator new[](std::size_t size) { return allocate(size, 0, false); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, 0, true);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, 0, true);
}
void* operator new(std::size_t size, std::align_val_t a) {
  return allocate(size, static_cast<std::size_t>(a), false);
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return allocate(size, static_cast<std::size_t>(a), false);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(a), true);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(a), true);
}

// free takes memory from both malloc and aligned_alloc and ignores null, so every form of delete
// can share it, whatever size or alignment it is given.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
