// The code pages: every byte keeps a glyph of its own and maps back, no byte shows as a
// control, the setting's choice, and the Russian key positions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "platform/term/codepage.h"
#include "platform/term/utf8.h"

namespace {

using term::Codepage;

class EveryCodepage : public ::testing::TestWithParam<int> {};

TEST_P(EveryCodepage, NoByteShowsAsAControl) {
  const Codepage* page = Codepage::byNumber(GetParam());
  ASSERT_NE(page, nullptr);
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t ch = page->toUnicode(static_cast<unsigned char>(byte));
    EXPECT_FALSE(term::isControl(ch)) << "byte " << byte;
    EXPECT_FALSE(ch >= 0xD800 && ch <= 0xDFFF) << "byte " << byte;
  }
}

TEST_P(EveryCodepage, ControlBytesShowTheClassicGlyphs) {
  const Codepage* page = Codepage::byNumber(GetParam());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->toUnicode(0x1B), U'\u2190');  // ESC as the left arrow
  EXPECT_EQ(page->toUnicode(0x01), U'\u263A');
  EXPECT_EQ(page->toUnicode(0x0D), U'\u266A');
  EXPECT_EQ(page->toUnicode(0x7F), U'\u2302');
  EXPECT_EQ(page->toUnicode('A'), U'A');
  EXPECT_EQ(page->toUnicode(' '), U' ');
  EXPECT_EQ(page->fromUnicode(U' '), 0x20);
  EXPECT_EQ(page->fromUnicode(U'\u2190'), 0x1B);
}

INSTANTIATE_TEST_SUITE_P(Pages, EveryCodepage, ::testing::Values(437, 850, 866));

class RoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(RoundTrip, EveryByteMapsBackToItself) {
  const Codepage* page = Codepage::byNumber(GetParam());
  ASSERT_NE(page, nullptr);
  std::set<char32_t> seen;
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t ch = page->toUnicode(static_cast<unsigned char>(byte));
    EXPECT_TRUE(seen.insert(ch).second) << "byte " << byte << " repeats a glyph";
    EXPECT_EQ(page->fromUnicode(ch), byte) << "byte " << byte;
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, RoundTrip, ::testing::Values(437, 866));

TEST(Codepage, ThePagesHoldTheirOwnLetters) {
  const Codepage& cp437 = *Codepage::byNumber(437);
  const Codepage& cp850 = *Codepage::byNumber(850);
  const Codepage& cp866 = *Codepage::byNumber(866);
  EXPECT_EQ(cp437.toUnicode(0x80), U'\u00C7');
  EXPECT_EQ(cp437.toUnicode(0xC9), U'\u2554');
  EXPECT_EQ(cp437.toUnicode(0xE1), U'\u00DF');
  EXPECT_EQ(cp437.toUnicode(0xFF), U'\u00A0');
  EXPECT_EQ(cp850.toUnicode(0x9B), U'\u00F8');
  EXPECT_EQ(cp850.toUnicode(0xD5), U'\u0131');
  EXPECT_EQ(cp866.toUnicode(0x80), U'\u0410');
  EXPECT_EQ(cp866.toUnicode(0xA0), U'\u0430');
  EXPECT_EQ(cp866.toUnicode(0xF0), U'\u0401');
  EXPECT_EQ(cp866.toUnicode(0xFC), U'\u2116');
}

TEST(Codepage, CharactersOutsideThePageAreRefused) {
  struct Case {
    int page;
    char32_t ch;
    int byte;
  };
  const Case cases[] = {
      {437, U'\u0416', -1},
      {437, U'\u20AC', -1},
      {437, U'\U0001F600', -1},
      {437, 0x1B, -1},
      {437, 0x00, -1},
      {437, 0x85, -1},
      {866, U'\u00C7', -1},
      {866, U'\u0416', 0x86},
      {866, U'\u044F', 0xEF},
      {437, U'\u00E9', 0x82},
      {850, U'\u00E9', 0x82},
      {850, U'\u00FE', 0xE7},
      // 850 shows 0x14 as the pilcrow too; typing it gives the page's own byte.
      {850, U'\u00B6', 0xF4},
      {850, U'\u00A7', 0xF5},
      {437, U'\u00B6', 0x14},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Codepage::byNumber(c.page)->fromUnicode(c.ch), c.byte)
        << "page " << c.page << " U+" << std::hex << static_cast<unsigned>(c.ch);
  }
}

// 850 shows a glyph twice (0x14 and 0xF4 are both the pilcrow), so it is no round trip as a
// whole; still every printable byte maps back to itself, and a control byte's glyph to the
// control byte or to the printable byte that shows the same glyph.
TEST(Codepage, EveryPrintableByteMapsBackToItself) {
  for (int number : {437, 850, 866}) {
    const Codepage& page = *Codepage::byNumber(number);
    for (int byte = 0; byte < 256; ++byte) {
      const char32_t glyph = page.toUnicode(static_cast<unsigned char>(byte));
      const int typed = page.fromUnicode(glyph);
      if (byte >= 0x20 && byte != 0x7F) {
        EXPECT_EQ(typed, byte) << number << " byte " << byte;
      } else if (typed != byte) {
        EXPECT_GE(typed, 0x80) << number << " byte " << byte;
        EXPECT_EQ(page.toUnicode(static_cast<unsigned char>(typed)), glyph);
      }
    }
  }
}

TEST(Codepage, TheSettingChoosesThePage) {
  struct Case {
    const char* value;
    int number;
  };
  const Case cases[] = {
      {nullptr, 437}, {"", 437},
      {"866", 866},   {"850", 850},
      {"437", 437},   {"cp866", 866},
      {"CP850", 850}, {"1251", 437},
      {"866x", 437},  {"8660", 437},
      {"-866", 437},  {" 866", 437},
      {"cp", 437},    {"99999999999999999999", 437},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Codepage::fromSetting(c.value).number(), c.number)
        << (c.value == nullptr ? "(unset)" : c.value);
  }
  EXPECT_EQ(Codepage::byNumber(1252), nullptr);
}

// The process's code page is chosen once, from its environment: checked in a child each.
TEST(CodepageDeathTest, TheActivePageFollowsVelmoCodepage) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";  // a fresh process, nothing cached
  EXPECT_EXIT(
      {
        setenv("VELMO_CODEPAGE", "866", 1);
        std::exit(Codepage::active().number());
      },
      ::testing::ExitedWithCode(866 % 256), "");
  EXPECT_EXIT(
      {
        unsetenv("VELMO_CODEPAGE");
        std::exit(Codepage::active().number() == 437 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(LatinKeyEquivalent, RussianLettersGiveTheUsKeyOfTheirPosition) {
  struct Case {
    char32_t typed;
    char32_t latin;
  };
  const Case cases[] = {
      {U'\u0449', U'o'}, {U'\u0429', U'O'},  // щ Щ
      {U'\u0439', U'q'}, {U'\u0419', U'Q'},  // й Й
      {U'\u0444', U'a'}, {U'\u0424', U'A'},  // ф Ф
      {U'\u044F', U'z'}, {U'\u042F', U'Z'},  // я Я
      {U'\u0442', U'n'}, {U'\u0422', U'N'},  // т Т
      {U'\u0437', U'p'}, {U'\u0434', U'l'},  // з д
      {U'\u0441', U'c'}, {U'\u044C', U'm'},  // с ь
      {U'\u0431', U','}, {U'\u0416', U':'},  // б Ж
      {U'\u0456', U's'},                     // Ukrainian і
      {U'o', U'o'},      {U'O', U'O'},       // Latin letters unchanged
      {U'1', U'1'},      {U'\u00E9', U'\u00E9'}, {U'\u0500', U'\u0500'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(term::latinKeyEquivalent(c.typed), c.latin)
        << "U+" << std::hex << static_cast<unsigned>(c.typed);
  }
}

TEST(LatinKeyEquivalent, EveryRussianLetterHasADistinctKey) {
  std::set<char32_t> keys;
  for (char32_t ch = 0x0430; ch <= 0x044F; ++ch) {
    const char32_t latin = term::latinKeyEquivalent(ch);
    EXPECT_LT(latin, 0x80U) << "U+" << std::hex << static_cast<unsigned>(ch);
    EXPECT_TRUE(keys.insert(latin).second) << "U+" << std::hex << static_cast<unsigned>(ch);
    if (latin >= U'a' && latin <= U'z') {
      EXPECT_EQ(term::latinKeyEquivalent(ch - 0x20), latin - 0x20);
    }
  }
  EXPECT_EQ(keys.size(), 32U);
}

}  // namespace
