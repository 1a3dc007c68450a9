/* An allocation-failing shim for the real velmo binary, loaded with LD_PRELOAD. velmo's own
   malloc, calloc and realloc take their memory from the C library's __libc_malloc,
   __libc_calloc and __libc_realloc, which this shim stands in front of: in a process named
   "velmo", the VELMO_FAIL_ALLOCATION-th of those calls (from 1, counted from the program's
   main on: what the runtime sets aside before it, an emergency pool that may come out empty,
   is no allocation of the run) returns NULL with errno ENOMEM, once, as exhausted memory
   would; every other call goes to the C library. The C++ runtime's operator new and the
   libraries' allocations all come through malloc. With VELMO_ALLOCATION_COUNT naming a file
   of at least 8 bytes, the calls counted so far are kept in it, where the test reads them
   while the program runs. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

typedef void* (*MallocFunction)(size_t);
typedef void* (*CallocFunction)(size_t, size_t);
typedef void* (*ReallocFunction)(void*, size_t);

static MallocFunction realMalloc = NULL;
static CallocFunction realCalloc = NULL;
static ReallocFunction realRealloc = NULL;

static int decided = 0;
static int counting = 0;
static int inMain = 0;
static long failAt = 0;
static long calls = 0;
static volatile long* shown = NULL; /* the count, in the file the test reads */

static void resolve(void) {
  if (realMalloc == NULL) {
    realMalloc = (MallocFunction)dlsym(RTLD_NEXT, "__libc_malloc");
    realCalloc = (CallocFunction)dlsym(RTLD_NEXT, "__libc_calloc");
    realRealloc = (ReallocFunction)dlsym(RTLD_NEXT, "__libc_realloc");
  }
}

/* True when this call is the one to fail. */
static int failNow(void) {
  if (!decided) {
    decided = 1;
    const char* name = program_invocation_short_name;
    if (name != NULL && strcmp(name, "velmo") == 0) {
      counting = 1;
      const char* at = getenv("VELMO_FAIL_ALLOCATION");
      failAt = at != NULL ? strtol(at, NULL, 10) : 0;
      const char* file = getenv("VELMO_ALLOCATION_COUNT");
      const int fd = file != NULL ? open(file, O_RDWR | O_CLOEXEC) : -1;
      if (fd >= 0) {
        void* map = mmap(NULL, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
          shown = (volatile long*)map;
        }
        close(fd);
      }
    }
  }
  if (!counting || !inMain) {
    return 0;
  }
  ++calls;
  if (shown != NULL) {
    *shown = calls;
  }
  return calls == failAt;
}

void* __libc_malloc(size_t size) {
  resolve();
  if (failNow()) {
    errno = ENOMEM;
    return NULL;
  }
  return realMalloc(size);
}

void* __libc_calloc(size_t count, size_t size) {
  resolve();
  if (failNow()) {
    errno = ENOMEM;
    return NULL;
  }
  return realCalloc(count, size);
}

void* __libc_realloc(void* p, size_t size) {
  resolve();
  if (failNow()) {
    errno = ENOMEM;
    return NULL;
  }
  return realRealloc(p, size);
}

/* The program's main, entered through the C library's start: counting begins there. */
typedef int (*MainFunction)(int, char**, char**);
static MainFunction programMain = NULL;

static int countedMain(int argc, char** argv, char** envp) {
  inMain = 1;
  return programMain(argc, argv, envp);
}

typedef int (*StartFunction)(MainFunction, int, char**, void (*)(void), void (*)(void),
                             void (*)(void), void*);

int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(void),
                      void (*fini)(void), void (*rtldFini)(void), void* stackEnd) {
  const StartFunction start = (StartFunction)dlsym(RTLD_NEXT, "__libc_start_main");
  resolve();
  programMain = main;
  return start(countedMain, argc, argv, init, fini, rtldFini, stackEnd);
}
