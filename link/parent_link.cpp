// Framing over the parent's two pipe handles, with every failed, short or malformed
// transfer ending in the fatal stop.
#include "link/parent_link.h"

#include <cstring>

#include "link/little_endian.h"
#include "platform/dos/dos.h"
#include "run/fatal_stop.h"

ParentLink::ParentLink(HFILE readHandle, HFILE writeHandle)
    : readHandle_(readHandle), writeHandle_(writeHandle) {}

ParentLink::~ParentLink() { close(); }

void ParentLink::write(const void* data, ULONG length) {
  ULONG written = 0;
  if (DosWrite(writeHandle_, data, length, &written) != NO_ERROR || written != length) {
    fatalStop();
  }
}

void ParentLink::read(void* data, ULONG length) {
  ULONG got = 0;
  // A pipe's end can come back as a successful read of 0 bytes, so the count is compared as well
  // as the result code.
  if (DosRead(readHandle_, data, length, &got) != NO_ERROR || got != length) {
    fatalStop();
  }
}

ULONG ParentLink::receiveLength() {
  unsigned char field[4];
  read(field, sizeof field);
  return decodeU32(field);
}

void ParentLink::sendByte(unsigned char value) { write(&value, 1); }

void ParentLink::sendString(const char* text) {
  const std::size_t characters = std::strlen(text);
  // The length sent is characters + 1 and must fit the 4-byte field: 0xFFFFFFFE characters still
  // give 0xFFFFFFFF, one more would wrap to 0.
  if (characters >= 0xFFFFFFFFU) {
    fatalStop();  // cannot be framed
  }
  // Counting the NUL makes "ABC" go out as length 4 (04 00 00 00), then its three letters and the
  // NUL.
  sendBlob(text, static_cast<ULONG>(characters + 1));
}

void ParentLink::sendBlob(const void* data, ULONG length) {
  unsigned char field[4];
  encodeU32(field, length);
  write(field, sizeof field);
  if (length != 0) {
    write(data, length);
  }
}

unsigned char ParentLink::receiveByte() {
  unsigned char value = 0;
  read(&value, 1);
  return value;
}

char* ParentLink::receiveString(char* buffer, ULONG capacity) {
  const ULONG length = receiveLength();
  // An empty string arrives with length 1, its NUL alone, so 0 is malformed. This test also keeps
  // length - 1 below from wrapping.
  if (length == 0 || length > capacity) {
    fatalStop();
  }
  read(buffer, length);
  if (buffer[length - 1] != '\0') {
    fatalStop();
  }
  return buffer;
}

void* ParentLink::receiveBlob(void* record, ULONG size) {
  const ULONG length = receiveLength();
  if (length != size) {
    fatalStop();
  }
  if (length != 0) {
    read(record, length);
  }
  return record;
}

void ParentLink::close() {
  if (!open_) {
    return;
  }
  // Cleared before the handles go, so the destructor's call after an explicit close() cannot close
  // a descriptor number that has since been reused.
  open_ = false;
  DosClose(readHandle_);
  DosClose(writeHandle_);
}
