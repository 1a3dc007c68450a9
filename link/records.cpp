// Creation of hatch requests and the byte-by-byte wire form of the link settings.
#include "link/records.h"

#include <cstring>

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
  if (&to != &from) {
    std::memcpy(&to, &from, sizeof to);
  }
}

HatchRequest createRequestCopy(const HatchRequest& from) {
  HatchRequest to;
  createRequestCopy(to, from);
  return to;
}

namespace {

std::uint32_t getU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8U |
         static_cast<std::uint32_t>(p[2]) << 16U | static_cast<std::uint32_t>(p[3]) << 24U;
}

void putU32(unsigned char* p, std::uint32_t value) {
  for (unsigned i = 0; i < 4; ++i) {
    p[i] = static_cast<unsigned char>(value >> (8U * i));
  }
}

}  // namespace

void decodeBbsSettings(const unsigned char* bytes15, BbsSettings& settings) {
  // Two's complement: the conversion of the unsigned value keeps the bit pattern.
  settings.lineLength = static_cast<std::int32_t>(getU32(bytes15));
  settings.contChar = bytes15[4];
  settings.contColumn = static_cast<std::int32_t>(getU32(bytes15 + 5));
  settings.bbsFlags =
      static_cast<std::uint16_t>(static_cast<unsigned>(bytes15[9]) |
                                 static_cast<unsigned>(bytes15[10]) << 8U);
  settings.dizAvailable = getU32(bytes15 + 11);
}

void encodeBbsSettings(const BbsSettings& settings, unsigned char* bytes15) {
  putU32(bytes15, static_cast<std::uint32_t>(settings.lineLength));
  bytes15[4] = settings.contChar;
  putU32(bytes15 + 5, static_cast<std::uint32_t>(settings.contColumn));
  bytes15[9] = static_cast<unsigned char>(settings.bbsFlags & 0xFFU);
  bytes15[10] = static_cast<unsigned char>(settings.bbsFlags >> 8U);
  putU32(bytes15 + 11, settings.dizAvailable);
}
