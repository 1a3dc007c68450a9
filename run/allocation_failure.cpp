// The process's allocator: the C library's own, except that an allocation which cannot be had
// ends the process through the run's out-of-memory path (the new-handler: code 8, the exit
// hook, the terminal given back), whichever part of the process asked for it. The terminal's
// libraries and the C library itself would otherwise go on without the memory (a locale left
// at "C", a terminal description given up), crash on it, or end the process with a code of
// their own while the terminal is still taken. Before the run installs its handler (the C++
// runtime's start-up) a failure comes back as the C library gives it.
//
// The C library allows an application to replace malloc, free, calloc and realloc together;
// the aligned allocations stay the library's and share its heap. Linked into the program only;
// a sanitizer's runtime brings its own allocator, so the sanitizer build keeps that one.
#include <cstddef>
#include <new>

#if !defined(__SANITIZE_ADDRESS__)

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);
}

namespace {

// True when the run's handler was called and returned (it may have made room): the
// allocation is tried once more. False where none is installed.
bool outOfMemory() {
  const std::new_handler handler = std::get_new_handler();
  if (handler == nullptr) {
    return false;
  }
  handler();
  return true;
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  void* p = __libc_malloc(size);
  if (p == nullptr && outOfMemory()) {
    p = __libc_malloc(size);
  }
  return p;
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
  void* p = __libc_calloc(count, size);
  if (p == nullptr && count != 0 && size != 0 && outOfMemory()) {
    p = __libc_calloc(count, size);
  }
  return p;
}

// A size of 0 frees and gives null by design; only a failure to grow or move is one.
extern "C" void* realloc(void* old, std::size_t size) {
  void* p = __libc_realloc(old, size);
  if (p == nullptr && size != 0 && outOfMemory()) {
    p = __libc_realloc(old, size);
  }
  return p;
}

extern "C" void free(void* p) { __libc_free(p); }

#endif
