/* The yardstick for the area-list figure: a child that does exactly the pipe round trips of a
   start-up (settings, every area tag, dialog done, end) with nothing else, in plain C. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static int readFd, writeFd;

static void fail(void) {
  fputs("minimal child: transfer failed\n", stderr);
  exit(255);
}

static void sendByte(unsigned char b) {
  if (write(writeFd, &b, 1) != 1) fail();
}

static void readExactly(void* buffer, size_t size) {
  if (read(readFd, buffer, size) != (ssize_t)size) fail();
}

/* One item: the length field, then its bytes; returns the length. */
static uint32_t receive(unsigned char* buffer, uint32_t capacity) {
  unsigned char field[4];
  readExactly(field, 4);
  uint32_t length = (uint32_t)field[0] | (uint32_t)field[1] << 8 | (uint32_t)field[2] << 16 |
                    (uint32_t)field[3] << 24;
  if (length > capacity) fail();
  if (length != 0) readExactly(buffer, length);
  return length;
}

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  readFd = atoi(argv[1]);
  writeFd = atoi(argv[2]);
  unsigned char buffer[80];
  unsigned long areas = 0;

  sendByte(1); /* settings */
  if (receive(buffer, sizeof buffer) != 15) fail();
  sendByte(2); /* first area */
  while (receive(buffer, sizeof buffer) > 1) {
    ++areas;
    sendByte(3); /* next area */
  }
  sendByte(7); /* dialog done */
  sendByte(2); /* end */
  close(readFd);
  close(writeFd);
  fprintf(stderr, "minimal child: %lu areas\n", areas);
  return 0;
}
