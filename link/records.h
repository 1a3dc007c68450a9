// The two fixed-layout records that cross the channel to the parent (the hatch request and
// the link settings) and the chain element that holds a request in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos/os2_types.h"

#define HATCH_REQUEST_SIZE 3669
#define HATCH_TYPE_MASK 0x03
#define HATCH_NORMAL 1
#define HATCH_COPY 2
#define HATCH_MOVE 3
#define HATCH_NOLOC 0x80

// Receiving buffers of the channel's string replies: an area tag, an area directory.
#define AREA_TAG_SIZE 80
#define AREA_DIR_SIZE 260

// One request to hatch one file, exactly as the parent reads it: five NUL-terminated 8-bit
// texts (only the bytes up to the first NUL count; those behind it may hold older text) and
// the flags byte (hatch type in bits 0-1, HATCH_NOLOC in bit 7). Every member is a single
// byte wide, so the record has no padding on any compiler.
#pragma pack(push, 1)
struct HatchRequest {
  char area[80];
  char file[260];
  char replaces[256];
  char shortDesc[1024];
  char longDesc[2048];
  unsigned char flags;
};
#pragma pack(pop)

static_assert(sizeof(HatchRequest) == HATCH_REQUEST_SIZE, "HatchRequest is 3669 bytes");
static_assert(offsetof(HatchRequest, area) == 0, "area at 0");
static_assert(offsetof(HatchRequest, file) == 80, "file at 80");
static_assert(offsetof(HatchRequest, replaces) == 340, "replaces at 340");
static_assert(offsetof(HatchRequest, shortDesc) == 596, "shortDesc at 596");
static_assert(offsetof(HatchRequest, longDesc) == 1620, "longDesc at 1620");
static_assert(offsetof(HatchRequest, flags) == 3668, "flags at 3668");
static_assert(sizeof(HatchRequest::area) == AREA_TAG_SIZE, "area holds one area tag");

// The widths of the request's texts, the NUL counted, taken from the record itself: every
// control limit, query and copy into a request is sized from these, so that a field resized
// in the record is resized everywhere at once.
inline constexpr std::size_t HATCH_AREA_SIZE = sizeof(HatchRequest::area);
inline constexpr std::size_t HATCH_FILE_SIZE = sizeof(HatchRequest::file);
inline constexpr std::size_t HATCH_REPLACES_SIZE = sizeof(HatchRequest::replaces);
inline constexpr std::size_t HATCH_SHORT_DESC_SIZE = sizeof(HatchRequest::shortDesc);
inline constexpr std::size_t HATCH_LONG_DESC_SIZE = sizeof(HatchRequest::longDesc);

// The in-memory element of the request chain; prev and next never go to the parent.
struct RequestNode {
  HatchRequest request;
  RequestNode* prev = nullptr;
  RequestNode* next = nullptr;
};

// All 3669 bytes zero, then flags HATCH_COPY: five empty texts, no NoLoc, type Copy.
void createEmptyRequest(HatchRequest& request);
HatchRequest createEmptyRequest();
// `to` equals `from` in all 3669 bytes, the bytes behind each text's NUL included.
void createRequestCopy(HatchRequest& to, const HatchRequest& from);
HatchRequest createRequestCopy(const HatchRequest& from);

// The parent's link settings, decoded. On the wire they are 15 bytes, little-endian, with
// fields at odd offsets: lineLength 0-3, contChar 4, contColumn 5-8, bbsFlags 9-10,
// dizAvailable 11-14.
#define BBS_SETTINGS_SIZE 15

struct BbsSettings {
  std::int32_t lineLength = 0;     // buffer size for FILES.BBS lines, terminator included
  unsigned char contChar = 0;      // opens a continuation line; a blank: indentation does
  std::int32_t contColumn = 0;     // column of continuation lines; -1: there are none
  std::uint16_t bbsFlags = 0;      // FILES.BBS layout flags
  std::uint32_t dizAvailable = 0;  // non-zero: the parent can unpack FILE_ID.DIZ
};

// Byte by byte, least significant byte first; bytes15 holds BBS_SETTINGS_SIZE bytes.
void decodeBbsSettings(const unsigned char* bytes15, BbsSettings& settings);
void encodeBbsSettings(const BbsSettings& settings, unsigned char* bytes15);
