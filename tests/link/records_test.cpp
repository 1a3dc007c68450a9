// The wire records: the hatch request's byte layout, its two ways of creation, and the link
// settings decoded byte by byte from the 15 bytes the parent sends.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

#include "link/records.h"

namespace {

// Pins down the byte form of the records exchanged with the parent. The layout tests compare the
// compiler's offsets and widths with literal numbers, the creation tests compare whole records as
// raw memory, and the settings tests decode a table of 15-byte blocks and encode them back. The
// raw comparisons rely on the record having no padding, which the layout test establishes.
struct FieldLayout {
  const char* name;
  std::size_t offset;
  std::size_t width;
};

// The parent reads the record with exactly this layout.
const FieldLayout REQUEST_LAYOUT[] = {
    {"area", offsetof(HatchRequest, area), sizeof(HatchRequest::area)},
    {"file", offsetof(HatchRequest, file), sizeof(HatchRequest::file)},
    {"replaces", offsetof(HatchRequest, replaces), sizeof(HatchRequest::replaces)},
    {"shortDesc", offsetof(HatchRequest, shortDesc), sizeof(HatchRequest::shortDesc)},
    {"longDesc", offsetof(HatchRequest, longDesc), sizeof(HatchRequest::longDesc)},
    {"flags", offsetof(HatchRequest, flags), sizeof(HatchRequest::flags)},
};
// Written as literals, so that a changed array size in the struct fails here instead of moving
// both tables together. The entries must stay in the same order as REQUEST_LAYOUT, because they
// are paired by index.
const FieldLayout EXPECTED_LAYOUT[] = {
    {"area", 0, 80},          {"file", 80, 260},        {"replaces", 340, 256},
    {"shortDesc", 596, 1024}, {"longDesc", 1620, 2048}, {"flags", 3668, 1},
};

TEST(HatchRequestLayout, FieldsLieAtTheParentsOffsetsAndTileTheRecord) {
  // Running end of the previous field: 0 + 80 = 80, + 260 = 340, + 256 = 596, + 1024 = 1620, +
  // 2048 = 3668, and the flags byte brings it to 3669, the full record.
  std::size_t next = 0;
  for (std::size_t i = 0; i < std::size(EXPECTED_LAYOUT); ++i) {
    SCOPED_TRACE(EXPECTED_LAYOUT[i].name);
    EXPECT_EQ(REQUEST_LAYOUT[i].offset, EXPECTED_LAYOUT[i].offset);
    EXPECT_EQ(REQUEST_LAYOUT[i].width, EXPECTED_LAYOUT[i].width);
    EXPECT_EQ(REQUEST_LAYOUT[i].offset, next) << "gap or overlap before the field";
    next = REQUEST_LAYOUT[i].offset + REQUEST_LAYOUT[i].width;
  }
  EXPECT_EQ(next, static_cast<std::size_t>(HATCH_REQUEST_SIZE));
  EXPECT_EQ(sizeof(HatchRequest), static_cast<std::size_t>(HATCH_REQUEST_SIZE));
  // With the request at offset 0, a node and the request inside it share one address.
  EXPECT_EQ(offsetof(RequestNode, request), 0U);
}

TEST(HatchRequestLayout, ALongDescriptionOf2047BytesKeepsItsNulJustBeforeTheFlags) {
  HatchRequest request = createEmptyRequest();
  // The longest text that fits: 2047 characters at indexes 0 to 2046 and the NUL at 2047. In the
  // record that is 1620 + 2047 = 3667, directly before the flags at 3668.
  std::memset(request.longDesc, 'x', 2047);
  request.longDesc[2047] = '\0';
  request.flags = HATCH_MOVE | HATCH_NOLOC;
  unsigned char bytes[HATCH_REQUEST_SIZE];
  std::memcpy(bytes, &request, sizeof bytes);
  EXPECT_EQ(bytes[1620 + 2046], 'x');
  EXPECT_EQ(bytes[3667], 0);
  EXPECT_EQ(bytes[3668], 0x83);
}

TEST(HatchRequestCreation, EmptyRequestIsAllZeroButTheCopyType) {
  // Start from a record full of old bytes: every one of them must go.
  HatchRequest request;
  std::memset(&request, 0xA5, sizeof request);
  createEmptyRequest(request);
  unsigned char bytes[HATCH_REQUEST_SIZE];
  std::memcpy(bytes, &request, sizeof bytes);
  // Stops one short of the end, because the last byte is the flags and is checked separately
  // below.
  for (std::size_t i = 0; i + 1 < sizeof bytes; ++i) {
    ASSERT_EQ(bytes[i], 0) << "byte " << i;
  }
  EXPECT_EQ(bytes[3668], HATCH_COPY);
  EXPECT_EQ(request.flags & HATCH_TYPE_MASK, HATCH_COPY);
  EXPECT_EQ(request.flags & HATCH_NOLOC, 0);

  // The returning form must give the same bytes as the form that fills an existing record.
  const HatchRequest returned = createEmptyRequest();
  EXPECT_EQ(std::memcmp(&returned, &request, sizeof request), 0);
}

TEST(HatchRequestCreation, CopyEqualsTheSourceInAllBytesIncludingThoseBehindTheNuls) {
  HatchRequest source;
  unsigned char pattern[HATCH_REQUEST_SIZE];
  for (std::size_t i = 0; i < sizeof pattern; ++i) {
    // Multiplying by 7 gives 256 different values before the pattern repeats, so bytes copied to a
    // slightly wrong place would differ. It starts 3, 10, 17 and wraps at index 37, where 262
    // becomes 6.
    pattern[i] = static_cast<unsigned char>((i * 7U + 3U) & 0xFFU);
  }
  std::memcpy(&source, pattern, sizeof source);
  // Overwrites indexes 0 to 3 only. area[5] keeps its pattern value 5 * 7 + 3 = 38, which a copy
  // that stops at the NUL would not carry over.
  std::strcpy(source.area, "NEW");  // a short text over an older, longer one
  source.flags = 0x81;

  HatchRequest target;
  std::memset(&target, 0, sizeof target);
  createRequestCopy(target, source);
  EXPECT_EQ(std::memcmp(&target, &source, sizeof source), 0);
  EXPECT_EQ(target.area[5], source.area[5]) << "the tail behind the NUL is kept";

  const HatchRequest returned = createRequestCopy(source);
  EXPECT_EQ(std::memcmp(&returned, &source, sizeof source), 0);

  createRequestCopy(target, target);  // a copy onto itself changes nothing
  EXPECT_EQ(std::memcmp(&target, &source, sizeof source), 0);
}

struct SettingsCase {
  const char* what;
  std::array<unsigned char, BBS_SETTINGS_SIZE> bytes;
  std::int32_t lineLength;
  unsigned char contChar;
  std::int32_t contColumn;
  std::uint16_t bbsFlags;
  std::uint32_t dizAvailable;
};

// The fields lie at offsets 0, 4, 5, 9 and 11. In the first case the 01 at offset 12 is the second
// byte of dizAvailable and so counts 256; reading only the lowest byte would give 0.
const SettingsCase SETTINGS_CASES[] = {
    {"dizAvailable set only in its second byte",
     {0x00, 0x04, 0x00, 0x00, '|', 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00},
     1024,
     '|',
     31,
     0,
     256},
    {"dizAvailable set only in its top byte",
     {0x00, 0x04, 0x00, 0x00, '|', 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80},
     1024,
     '|',
     31,
     0,
     0x80000000U},
    {"contColumn -1, no continuation lines",
     {0x50, 0x00, 0x00, 0x00, ' ', 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
     80,
     ' ',
     -1,
     0,
     0},
    {"bbsFlags 0x8000 from 00 80 at the odd offset 9",
     {0x00, 0x01, 0x00, 0x00, '+', 0x20, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00},
     256,
     '+',
     32,
     0x8000,
     1},
    {"every field distinct, little-endian throughout",
     {0x78, 0x56, 0x34, 0x12, 0xB3, 0x04, 0x03, 0x02, 0x01, 0x02, 0x40, 0xDD, 0xCC, 0xBB, 0xAA},
     0x12345678,
     0xB3,
     0x01020304,
     0x4002,
     0xAABBCCDDU},
    {"negative line length is kept as sent",
     {0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00},
     -2,
     0,
     INT32_MIN,
     0xFFFF,
     0},
};

TEST(BbsSettingsDecoding, EachFieldComesFromItsOwnBytesLittleEndian) {
  for (const SettingsCase& c : SETTINGS_CASES) {
    SCOPED_TRACE(c.what);
    // Exactly 15 bytes on the heap, at an odd address inside them: a decoder that reads past
    // the block or casts a wider type over it shows up under the sanitizers.
    auto storage = std::make_unique<unsigned char[]>(BBS_SETTINGS_SIZE + 1);
    // The spare byte is placed in front, so the block's last byte is also the allocation's last.
    unsigned char* bytes = storage.get() + 1;
    std::memcpy(bytes, c.bytes.data(), BBS_SETTINGS_SIZE);
    // Left without values, so each one checked below has to come from the decoder.
    BbsSettings settings;
    decodeBbsSettings(bytes, settings);
    EXPECT_EQ(settings.lineLength, c.lineLength);
    EXPECT_EQ(settings.contChar, c.contChar);
    EXPECT_EQ(settings.contColumn, c.contColumn);
    EXPECT_EQ(settings.bbsFlags, c.bbsFlags);
    EXPECT_EQ(settings.dizAvailable, c.dizAvailable);

    std::array<unsigned char, BBS_SETTINGS_SIZE> again{};
    encodeBbsSettings(settings, again.data());
    // Compares the whole array, so this also covers the sign bytes of negative numbers such as FF
    // FF FF FF for -1.
    EXPECT_EQ(again, c.bytes) << "encoding gives the same 15 bytes back";
  }
}

}  // namespace
