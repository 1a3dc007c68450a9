// The fatal stop.
#include "run/fatal_stop.h"

#include "platform/dos/dos.h"

// Writes 22 bytes, the text without its closing NUL, then exits.
void fatalStop() {
  static const char text[] = "ABNORMAL TERMINATION\r\n";
  ULONG written = 0;
  DosWrite(2, text, sizeof text - 1, &written);
  DosExit(EXIT_IMMEDIATE, 255);
}
