// Creation of hatch requests and the byte-by-byte wire form of the link settings.
#include "link/records.h"

#include <cstring>

#include "link/little_endian.h"

void createEmptyRequest(HatchRequest& request) {
  std::memset(&request, 0, sizeof request);
  request.flags = HATCH_COPY;
}

HatchRequest createEmptyRequest() {
  HatchRequest request;
  createEmptyRequest(request);
  return request;
}

void createRequestCopy(HatchRequest& to, const HatchRequest& from) {
  // memcpy must not be given overlapping objects, so copying a request onto itself is skipped and
  // leaves it as it is.
  if (&to != &from) {
    std::memcpy(&to, &from, sizeof to);
  }
}

HatchRequest createRequestCopy(const HatchRequest& from) {
  HatchRequest to;
  createRequestCopy(to, from);
  return to;
}

void decodeBbsSettings(const unsigned char* bytes15, BbsSettings& settings) {
  // Two's complement: the conversion of the unsigned value keeps the bit pattern.
  settings.lineLength = static_cast<std::int32_t>(decodeU32(bytes15));
  settings.contChar = bytes15[4];
  // Offset 5 is unaligned for a 32-bit number, which decodeU32 allows by reading single bytes. FF
  // FF FF FF becomes -1, the value for no continuation lines.
  settings.contColumn = static_cast<std::int32_t>(decodeU32(bytes15 + 5));
  settings.bbsFlags = decodeU16(bytes15 + 9);
  settings.dizAvailable = decodeU32(bytes15 + 11);
}

// The offsets must stay equal to those in decodeBbsSettings, so that a record encoded here decodes
// to the same values; the last number fills bytes 11 to 14.
void encodeBbsSettings(const BbsSettings& settings, unsigned char* bytes15) {
  encodeU32(bytes15, static_cast<std::uint32_t>(settings.lineLength));
  bytes15[4] = settings.contChar;
  encodeU32(bytes15 + 5, static_cast<std::uint32_t>(settings.contColumn));
  encodeU16(bytes15 + 9, settings.bbsFlags);
  encodeU32(bytes15 + 11, settings.dizAvailable);
}
