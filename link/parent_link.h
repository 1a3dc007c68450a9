// The two pipe handles to the parent and the framing of what crosses them: a raw byte, a
// string (4-byte little-endian length counting the NUL, then the bytes with the NUL) and a
// block (4-byte little-endian length, then the bytes).
#pragma once

#include "platform/dos/os2_types.h"

// Every field moves with exactly one read or write call: the length field, then the data.
// A call that fails or moves fewer bytes than asked is never continued; it ends the process
// through the fatal stop, as does any reply that does not fit the buffer meant for it.
class ParentLink {
 public:
  ParentLink(HFILE readHandle, HFILE writeHandle);
  // Closes both handles unless close() already did.
  ~ParentLink();
  ParentLink(const ParentLink&) = delete;
  ParentLink& operator=(const ParentLink&) = delete;

  void sendByte(unsigned char value);
  // Sends the length (characters + 1), then the text with its NUL.
  void sendString(const char* text);
  // Sends the length, then the bytes when the length is not 0.
  void sendBlob(const void* data, ULONG length);

  unsigned char receiveByte();
  // A string of 1 to `capacity` bytes whose last byte is NUL, copied into buffer as it came
  // (nothing is added). The length is judged before any data is read: 0 or more than
  // capacity is a fatal stop and nothing is read into the buffer; so is a last byte that is
  // not NUL. Returns buffer.
  char* receiveString(char* buffer, ULONG capacity);
  // A block of exactly `size` bytes into record; any other length is a fatal stop before
  // any data is read. Returns record.
  void* receiveBlob(void* record, ULONG size);

  // Closes the read handle, then the write handle; results are ignored. Only the first call
  // closes anything.
  void close();

 private:
  void write(const void* data, ULONG length);
  void read(void* data, ULONG length);
  ULONG receiveLength();

  HFILE readHandle_;
  HFILE writeHandle_;
  bool open_ = true;
};
