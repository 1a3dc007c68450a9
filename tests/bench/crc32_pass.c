/* The contenders of the hatch figures, in plain C: a CRC-32 pass by zlib's crc32 or by
   libdeflate's (or the same reads with no CRC, the floor), over a file read through 1 MiB
   buffers or over 1 GiB of memory (a 64 MiB buffer 16 times); the yardstick of a hatch by
   copy: cp of the file, then zlib's pass over the copy (--sync: then the copy synced too);
   and the bare copy of a hatch (--copy): read, CRC and write in one pass, synced.
     crc32_pass zlib|libdeflate|none FILE|--memory
     crc32_pass zlib|libdeflate --copy SOURCE DEST
     crc32_pass --cp SOURCE DEST [--sync]
   Prints the CRC in hex; exit code 2 on any failure. */
#define _GNU_SOURCE /* sync_file_range */
#include <errno.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

extern char** environ;

enum {
  BUFFER_SIZE = 1 << 20,
  MEMORY_SIZE = 64 << 20,
  MEMORY_PASSES = 16,
  WRITEBACK_STEP = 8 << 20
};

enum Routine { ZLIB, LIBDEFLATE, NONE };
static enum Routine routine;

static uint32_t update(uint32_t crc, const unsigned char* bytes, size_t size) {
  switch (routine) {
    case ZLIB:
      /* zlib takes at most a uInt at a time; the pieces here are far smaller. */
      return (uint32_t)crc32(crc, bytes, (uInt)size);
    case LIBDEFLATE:
      return libdeflate_crc32(crc, bytes, size);
    case NONE:
      break;
  }
  return crc ^ bytes[size - 1];
}

static int failed(const char* what, const char* path) {
  fprintf(stderr, "crc32_pass: %s %s: %s\n", what, path, strerror(errno));
  return 2;
}

static int passOverFile(const char* path, int sync) {
  static unsigned char buffer[BUFFER_SIZE];
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failed("cannot open", path);
  uint32_t crc = 0;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return failed("cannot read", path);
    }
    if (n == 0) break;
    crc = update(crc, buffer, (size_t)n);
  }
  if (sync && fsync(fd) != 0) {
    close(fd);
    return failed("cannot sync", path);
  }
  if (close(fd) != 0) return failed("cannot close", path);
  printf("%08X\n", crc);
  return 0;
}

static int passOverMemory(void) {
  unsigned char* buffer = malloc(MEMORY_SIZE);
  if (buffer == NULL) return failed("cannot allocate", "the buffer");
  for (size_t i = 0; i < MEMORY_SIZE; ++i) buffer[i] = (unsigned char)(i * 2654435761u >> 24);
  uint32_t crc = 0;
  for (int pass = 0; pass < MEMORY_PASSES; ++pass) crc = update(crc, buffer, MEMORY_SIZE);
  free(buffer);
  printf("%08X\n", crc);
  return 0;
}

static int copyThenPass(const char* source, const char* dest, int sync) {
  char* argv[] = {"cp", "--", (char*)source, (char*)dest, NULL};
  pid_t pid;
  const int error = posix_spawnp(&pid, "cp", NULL, NULL, argv, environ);
  if (error != 0) {
    errno = error;
    return failed("cannot start cp for", source);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return failed("cannot wait for cp of", source);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "crc32_pass: cp %s %s failed\n", source, dest);
    return 2;
  }
  routine = ZLIB;
  return passOverFile(dest, sync);
}

/* SOURCE copied to DEST (made anew) as a hatch copies: each 1 MiB piece read, added to the
   CRC and written in the same pass, the disk's writeback started every 8 MiB so that the
   closing fsync finds most of it done, then DEST synced. */
static int copyWithCrc(const char* source, const char* dest) {
  static unsigned char buffer[BUFFER_SIZE];
  const int in = open(source, O_RDONLY | O_CLOEXEC);
  if (in < 0) return failed("cannot open", source);
  const int out = open(dest, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    close(in);
    return failed("cannot create", dest);
  }
  uint32_t crc = 0;
  off_t done = 0, started = 0;
  int code = 0;
  for (;;) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      code = failed("cannot read", source);
      break;
    }
    if (n == 0) break;
    crc = update(crc, buffer, (size_t)n);
    for (ssize_t written = 0; written < n;) {
      const ssize_t w = write(out, buffer + written, (size_t)(n - written));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        code = failed("cannot write", dest);
        break;
      }
      written += w;
    }
    if (code != 0) break;
    done += n;
    if (done - started >= WRITEBACK_STEP) {
      sync_file_range(out, started, done - started, SYNC_FILE_RANGE_WRITE); /* a hint only */
      started = done;
    }
  }
  close(in);
  if (code == 0 && fsync(out) != 0) code = failed("cannot sync", dest);
  if (close(out) != 0 && code == 0) code = failed("cannot close", dest);
  if (code == 0) printf("%08X\n", crc);
  return code;
}

/* The routine a name stands for; -1 for none of them. */
static int routineNamed(const char* name, int noneAllowed) {
  if (strcmp(name, "zlib") == 0) return ZLIB;
  if (strcmp(name, "libdeflate") == 0) return LIBDEFLATE;
  if (noneAllowed && strcmp(name, "none") == 0) return NONE;
  return -1;
}

int main(int argc, char** argv) {
  int code = 2;
  if ((argc == 4 || argc == 5) && strcmp(argv[1], "--cp") == 0 &&
      (argc == 4 || strcmp(argv[4], "--sync") == 0)) {
    code = copyThenPass(argv[2], argv[3], argc == 5);
  } else if (argc == 5 && strcmp(argv[2], "--copy") == 0 && routineNamed(argv[1], 0) >= 0) {
    routine = (enum Routine)routineNamed(argv[1], 0);
    code = copyWithCrc(argv[3], argv[4]);
  } else if (argc == 3 && routineNamed(argv[1], 1) >= 0) {
    routine = (enum Routine)routineNamed(argv[1], 1);
    code = strcmp(argv[2], "--memory") == 0 ? passOverMemory() : passOverFile(argv[2], 0);
  } else {
    fputs(
        "usage: crc32_pass zlib|libdeflate|none FILE|--memory\n"
        "       crc32_pass zlib|libdeflate --copy SOURCE DEST\n"
        "       crc32_pass --cp SOURCE DEST [--sync]\n",
        stderr);
    return 2;
  }
  if (fflush(stdout) != 0 || ferror(stdout)) return 2;
  return code;
}
