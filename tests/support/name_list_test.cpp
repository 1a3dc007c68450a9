// readToken's quote rules and cursor, and NameList's walk, capacity and refusals.
#include "support/name_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Pins down readToken and NameList, which work on names separated by blanks in one text. readToken
// stores the next token in a buffer of a given size, returns the stored length and moves the
// caller's cursor on to the token after it. NameList walks such a text with firstName and nextName
// and appends with addName inside the caller's own buffer. The tests therefore compare raw bytes
// as well as results, with X bytes marking places that must stay untouched.
struct TokenCase {
  const char* label;
  std::string text;
  int32_t size;
  std::string token;
  std::string rest;  // where the cursor is left
};

TEST(ReadTokenTest, TokensAndCursor) {
  const std::string longWord(300, 'w');
  // In the cut rows the buffer is full after abc, yet the quotes behind it still count. In the
  // second, the two doubled quotes are two characters of the token, so the quoted stretch runs on
  // through the blank and next to its closing quote, and the cursor lands on last. Skipping to the
  // first blank instead would leave it on next.
  const TokenCase cases[] = {
      {"plain", "alpha beta", 260, "alpha", "beta"},
      {"leading and trailing separators", " \t\n alpha \t\n beta", 260, "alpha", "beta"},
      {"tab ends a token", "alpha\tbeta", 260, "alpha", "beta"},
      {"last token", "alpha", 260, "alpha", ""},
      {"only separators", " \t\n \n", 260, "", ""},
      {"empty text", "", 260, "", ""},
      {"quoted blank", "\"two words\" next", 260, "two words", "next"},
      {"tab inside quotes is a blank", "\"a\tb\" next", 260, "a b", "next"},
      {"doubled quote inside quotes", "\"say \"\"hi\"\"\" next", 260, "say \"hi\"", "next"},
      {"doubled quote outside quotes is an empty stretch", "a\"\"b next", 260, "ab", "next"},
      {"quoted and plain stretches join", "ab\"c d\"e f", 260, "abc de", "f"},
      {"empty quotes are an empty token", "\"\" next", 260, "", "next"},
      {"unclosed quote runs to the end", "\"open  to\tend", 260, "open  to end", ""},
      {"unclosed quote stops at a newline", "\"open to\nnext", 260, "open to", "next"},
      {"newline ends a token inside quotes", "\"a b\nc d\"", 260, "a b", "c d\""},
      {"carriage return is a character", "a\rb c", 260, "a\rb", "c"},
      {"over-long token is cut, cursor past all of it", longWord + " next", 260,
       std::string(259, 'w'), "next"},
      {"cut inside quotes, the tail still read by the rules", "\"abc def\"\"\"\" ghi\" next", 4,
       "abc", "next"},
      {"cut where a doubled quote follows", "\"abc\"\"\"\" next\" last", 4, "abc", "last"},
      {"size 1 stores nothing but moves on", "alpha beta", 1, "", "beta"},
      {"size 2", "alpha beta", 2, "a", "beta"},
  };
  for (const TokenCase& c : cases) {
    // The X fill leaves no terminator in the buffer, so readToken has to write one even for an
    // empty token. The byte at index size shows a write past the end.
    std::vector<char> destination(static_cast<size_t>(c.size) + 8, 'X');
    const char* cursor = c.text.c_str();
    const int32_t stored = readToken(cursor, destination.data(), c.size);
    EXPECT_EQ(std::string(destination.data()), c.token) << c.label;
    // The length is that of the stored part: 259 for the word of 300 characters, not 300.
    EXPECT_EQ(stored, static_cast<int32_t>(c.token.size())) << c.label;
    EXPECT_EQ(std::string(cursor), c.rest) << c.label;
    EXPECT_EQ(destination[static_cast<size_t>(c.size)], 'X') << c.label << ": overrun";
  }
}

TEST(ReadTokenTest, CursorAlwaysAdvancesOverEveryToken) {
  const std::string text = "one \"two three\" \"\" \"four\"\"five\" six\n\"seven";
  const char* cursor = text.c_str();
  std::vector<std::string> tokens;
  // Room for seven characters and the terminator, so two three comes back as two thr.
  char token[8];
  // The loop ends on the cursor, not on an empty token, because the pair of quotes in the middle
  // is a token of length 0 with more names behind it.
  while (*cursor != '\0') {
    const char* before = cursor;
    readToken(cursor, token, sizeof token);
    // A cursor that stood still would keep the loop running for ever, so this has to end the test
    // at once.
    ASSERT_GT(cursor, before);
    tokens.emplace_back(token);
  }
  const std::vector<std::string> expected = {"one", "two thr", "", "four\"fi", "six", "seven"};
  EXPECT_EQ(tokens, expected);
}

// Starts over with firstName, whatever was walked before, and copies each name before asking for
// the next, so the result does not depend on how long a returned pointer stays good.
std::vector<std::string> walk(NameList& list) {
  std::vector<std::string> names;
  for (const char* name = list.firstName(); name != nullptr; name = list.nextName()) {
    names.emplace_back(name);
  }
  return names;
}

TEST(NameListTest, ReadOnlyWalk) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"a.zip b.zip  c.zip", {"a.zip", "b.zip", "c.zip"}},
      {"\"long name.zip\" short.zip", {"long name.zip", "short.zip"}},
      {"first \"\" after", {"first"}},  // a walk ends at an empty token
      {"  \t ", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    char buffer[64];
    std::strcpy(buffer, c.text);
    // Size 0 makes the list read-only: the text survives although MODE_KEEP is not given.
    NameList list(buffer, 0, 0);
    EXPECT_EQ(walk(list), c.names) << c.text;
    // Walking must not put terminators between the names, as strtok would.
    EXPECT_STREQ(buffer, c.text);
  }
}

TEST(NameListTest, EndOfWalkStaysUntilRestarted) {
  char buffer[] = "one two";
  NameList list(buffer, 0, 0);
  // On a new list nextName already gives the first name; firstName is needed only to start again.
  EXPECT_STREQ(list.nextName(), "one");
  EXPECT_STREQ(list.nextName(), "two");
  EXPECT_EQ(list.nextName(), nullptr);
  EXPECT_EQ(list.nextName(), nullptr);
  EXPECT_STREQ(list.firstName(), "one");
}

TEST(NameListTest, OverlongNameComesBackCut) {
  std::string text = std::string(300, 'n') + " next";
  NameList list(text.data(), 0, 0);
  // A walked name holds at most 259 characters. The 41 cut off are passed over and do not come
  // back as a name of their own.
  EXPECT_EQ(std::string(list.firstName()), std::string(259, 'n'));
  EXPECT_STREQ(list.nextName(), "next");
}

TEST(NameListTest, ReadOnlyListRefusesEveryName) {
  for (uint32_t mode : {0U, NameList::MODE_KEEP}) {
    char buffer[16] = "kept";
    // The word and its terminator take bytes 0 to 4; the X bytes behind them let the comparison
    // catch a write after the text too.
    std::memset(buffer + 5, 'X', sizeof buffer - 5);
    char before[16];
    std::memcpy(before, buffer, sizeof buffer);
    NameList list(buffer, 0, mode);
    EXPECT_EQ(list.addName("x"), -1);
    EXPECT_EQ(list.addName(""), -1);
    EXPECT_EQ(std::memcmp(buffer, before, sizeof buffer), 0) << "mode " << mode;
  }
}

TEST(NameListTest, ModeDecidesWhetherTheTextStays) {
  char emptied[32] = "old.zip";
  NameList fresh(emptied, sizeof emptied, 0);
  // The old text is gone as soon as the list is made, before any name is added.
  EXPECT_STREQ(emptied, "");
  EXPECT_EQ(fresh.addName("new.zip"), 0);
  EXPECT_STREQ(emptied, "new.zip");

  char kept[32] = "old.zip";
  NameList keeping(kept, sizeof kept, NameList::MODE_KEEP);
  EXPECT_EQ(keeping.addName("new.zip"), 0);
  EXPECT_STREQ(kept, "old.zip new.zip");
}

// Capacity 255 (a 256-byte field): with L characters held, a name of at most 254 - L
// characters fits; a longer one is refused and the text stays exactly as it was.
TEST(NameListTest, CapacityOfA256ByteField) {
  struct Case {
    size_t held;
    size_t name;
    int32_t result;
  };
  // With 10 characters held, a name of 244 makes 10 + 1 + 244 = 255, and the terminator takes the
  // last of the 256 bytes; 245 is one too many. An empty field needs no blank, so 255 fit there.
  const Case cases[] = {
      {0, 255, 0},  {0, 256, -1}, {10, 244, 0}, {10, 245, -1}, {253, 1, 0},
      {253, 2, -1}, {254, 0, 0},  {255, 0, -1},  // full: even an empty name needs its blank
  };
  for (const Case& c : cases) {
    char buffer[256 + 4];
    std::memset(buffer, 'X', sizeof buffer);
    std::memset(buffer, 'h', c.held);
    buffer[c.held] = '\0';
    char before[sizeof buffer];
    std::memcpy(before, buffer, sizeof buffer);
    NameList list(buffer, 256, NameList::MODE_KEEP);
    const std::string name(c.name, 'n');
    EXPECT_EQ(list.addName(name.c_str()), c.result) << c.held << " + " << c.name;
    if (c.result == 0) {
      // The blank goes in even before an empty name, so 254 held characters become 255 with a
      // blank at the end.
      const std::string expected = std::string(c.held, 'h') + (c.held > 0 ? " " : "") + name;
      EXPECT_EQ(std::string(buffer), expected);
    } else {
      EXPECT_EQ(std::memcmp(buffer, before, sizeof buffer), 0) << "text unchanged";
    }
    EXPECT_EQ(buffer[256], 'X') << "nothing beyond the field";
  }
}

TEST(NameListTest, RefusalDoesNotStopAShorterName) {
  char buffer[16];
  // The buffer holds no set text yet; mode 0 empties it, so its contents do not matter.
  NameList list(buffer, sizeof buffer, 0);
  EXPECT_EQ(list.addName("abcdefgh"), 0);
  // 8 + 1 + 7 = 16 characters exceed the 15 that fit, while xyz needs only 8 + 1 + 3 = 12.
  EXPECT_EQ(list.addName("toolong"), -1);
  EXPECT_EQ(list.addName("xyz"), 0);
  EXPECT_STREQ(buffer, "abcdefgh xyz");
}

TEST(NameListTest, AddedNamesWalkBackUnquoted) {
  char buffer[64];
  NameList list(buffer, sizeof buffer, 0);
  ASSERT_EQ(list.addName("a.zip"), 0);
  // addName stores the blank without adding quotes, so the walk gives this one name back as two.
  ASSERT_EQ(list.addName("two words"), 0);
  const std::vector<std::string> expected = {"a.zip", "two", "words"};
  EXPECT_EQ(walk(list), expected);
}

TEST(NameListTest, UnterminatedKeptTextIsCutToTheField) {
  char buffer[12];
  std::memset(buffer, 'k', 8);
  std::memset(buffer + 8, 'X', 4);
  // None of the 12 bytes is a terminator, so the list must set one at index 7, the last byte of
  // its field, before the text can be read as a string.
  NameList list(buffer, 8, NameList::MODE_KEEP);
  EXPECT_EQ(std::string(buffer), std::string(7, 'k'));
  // The seven characters left fill the field, so not even one more fits.
  EXPECT_EQ(list.addName("x"), -1);
  EXPECT_EQ(buffer[8], 'X');
}

}  // namespace
