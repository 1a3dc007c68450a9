// The input decoder: byte strings as terminals send them, and the events they must give.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/term/key_parser.h"
#include "platform/term/utf8.h"

namespace {

using term::Event;
using term::Key;
using term::KeyParser;
using term::MouseAction;

// An event written as text, so that a table row shows at once what was expected.
std::string describe(const Event& e) {
  std::string mods;
  if (e.mods & term::MOD_CTRL) mods += "C-";
  if (e.mods & term::MOD_ALT) mods += "A-";
  if (e.mods & term::MOD_SHIFT) mods += "S-";
  switch (e.type) {
    case Event::Type::Key:
      if (e.key == Key::Char) {
        std::string s = mods + "'";
        term::appendUtf8(s, e.ch);
        return s + "'";
      }
      return mods + "key" + std::to_string(static_cast<int>(e.key));
    case Event::Type::Paste:
      return "paste[" + term::toUtf8(e.paste) + "]";
    case Event::Type::Mouse: {
      const char* action[] = {"press", "release", "wheelup", "wheeldown"};
      return mods + action[static_cast<int>(e.action)] + std::to_string(e.button) + "@" +
             std::to_string(e.row) + "," + std::to_string(e.column);
    }
    default:
      return "other";
  }
}

std::string k(Key key, std::uint8_t mods = term::MOD_NONE) {
  Event e;
  e.type = Event::Type::Key;
  e.key = key;
  e.mods = mods;
  return describe(e);
}

// Feeds all bytes, takes the events, lets the escape delay pass, takes the rest.
std::vector<std::string> decode(const std::string& bytes, bool timeout = true) {
  KeyParser parser;
  parser.feed(bytes.data(), bytes.size());
  std::vector<std::string> out;
  Event e;
  while (parser.next(e)) out.push_back(describe(e));
  if (timeout) {
    parser.timeout();
    while (parser.next(e)) out.push_back(describe(e));
  }
  return out;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<std::string> events;
};

class Decoding : public ::testing::TestWithParam<Case> {};

TEST_P(Decoding, GivesTheEvents) {
  EXPECT_EQ(decode(GetParam().bytes), GetParam().events) << GetParam().name;
}

using term::MOD_ALT;
using term::MOD_CTRL;
using term::MOD_SHIFT;

INSTANTIATE_TEST_SUITE_P(
    Keys, Decoding,
    ::testing::Values(
        Case{"text", "aZ1 ", {"'a'", "'Z'", "'1'", "' '"}},
        Case{"utf8", "\xD0\xA9\xE2\x82\xAC", {"'\xD0\xA9'", "'\xE2\x82\xAC'"}},
        Case{"bad utf8",
             "\xFF"
             "a\xC3",
             {"'\xEF\xBF\xBD'", "'a'", "'\xEF\xBF\xBD'"}},
        Case{"c1 control as utf8 is no key",
             "\xC2\x9B"
             "a",
             {"'a'"}},
        Case{"enter tab backspace",
             "\r\n\t\x7F\x08",
             {k(Key::Enter), k(Key::Enter), k(Key::Tab), k(Key::Backspace), k(Key::Backspace)}},
        Case{"ctrl letters",
             std::string("\x01\x13\x1A\x00", 4),
             {"C-'a'", "C-'s'", "C-'z'", "C-' '"}},
        Case{"arrows csi",
             "\x1B[A\x1B[B\x1B[C\x1B[D",
             {k(Key::Up), k(Key::Down), k(Key::Right), k(Key::Left)}},
        Case{"arrows ss3", "\x1BOA\x1BOD", {k(Key::Up), k(Key::Left)}},
        Case{"modified arrows",
             "\x1B[1;2A\x1B[1;5D\x1B[1;3B",
             {k(Key::Up, MOD_SHIFT), k(Key::Left, MOD_CTRL), k(Key::Down, MOD_ALT)}},
        Case{"home end",
             "\x1B[H\x1B[F\x1B[1~\x1B[4~\x1BOH\x1B[7~",
             {k(Key::Home), k(Key::End), k(Key::Home), k(Key::End), k(Key::Home), k(Key::Home)}},
        Case{"editing keys",
             "\x1B[2~\x1B[3~\x1B[5~\x1B[6~\x1B[3;2~",
             {k(Key::Insert), k(Key::Delete), k(Key::PageUp), k(Key::PageDown),
              k(Key::Delete, MOD_SHIFT)}},
        Case{"function keys",
             "\x1BOP\x1BOQ\x1BOR\x1BOS\x1B[15~\x1B[17~\x1B[21~\x1B[24~",
             {k(Key::F1), k(Key::F2), k(Key::F3), k(Key::F4), k(Key::F5), k(Key::F6), k(Key::F10),
              k(Key::F12)}},
        Case{"console function keys", "\x1B[[A\x1B[[E", {k(Key::F1), k(Key::F5)}},
        Case{"shift tab", "\x1B[Z", {k(Key::BackTab)}},
        Case{"alt letter", "\x1Bx\x1BO", {"A-'x'", "A-'O'"}},
        Case{"alt cyrillic", "\x1B\xD0\xA9", {"A-'\xD0\xA9'"}},
        Case{"alt o then text", "\x1BOx", {"A-'O'", "'x'"}},
        Case{"alt f4 every way",
             "\x1B\x1BOS\x1B[1;3S\x1B[14;3~\x1B\x1B[14~",
             {k(Key::F4, MOD_ALT), k(Key::F4, MOD_ALT), k(Key::F4, MOD_ALT), k(Key::F4, MOD_ALT)}},
        Case{"alt enter and backspace",
             "\x1B\r\x1B\x7F",
             {k(Key::Enter, MOD_ALT), k(Key::Backspace, MOD_ALT)}},
        Case{"lone escape", "\x1B", {k(Key::Escape)}},
        Case{
            "escape then escape sequence", "\x1B\x1B\x1B[A", {k(Key::Escape), k(Key::Up, MOD_ALT)}},
        Case{"alt bracket after the delay", "\x1B[", {"A-'['"}},
        Case{"unfinished sequence dropped", "\x1B[1;", {}},
        Case{"unknown sequences skipped",
             "\x1B[99~\x1B[?1;2c\x1B[5X"
             "a",
             {"'a'"}},
        Case{"sequence broken by a control", "\x1B[1\ra", {k(Key::Enter), "'a'"}},
        Case{"sgr mouse",
             "\x1B[<0;5;3M\x1B[<0;5;3m\x1B[<2;1;1M",
             {"press1@2,4", "release1@2,4", "press3@0,0"}},
        Case{"sgr wheel", "\x1B[<64;10;20M\x1B[<65;10;20M", {"wheelup0@19,9", "wheeldown0@19,9"}},
        Case{"sgr mouse with ctrl", "\x1B[<16;2;2M", {"C-press1@1,1"}},
        Case{"sgr motion and zero coordinates ignored", "\x1B[<32;5;5M\x1B[<0;0;5M", {}},
        Case{"x10 mouse",
             "\x1b[M !!\x1b[M#*%\x1b[M`!!\x1b[Ma!!",
             {"press1@0,0", "release0@4,9", "wheelup0@0,0", "wheeldown0@0,0"}},
        Case{"x10 mouse bytes are never text", "\x1b[M", {}},
        Case{"paste", "\x1B[200~hi\r\nthere\rend\x1B[201~x", {"paste[hi\nthere\nend]", "'x'"}},
        Case{"paste keeps escapes as text", "\x1B[200~a\x1B[Ab\x1B[201~", {"paste[a\x1B[Ab]"}},
        Case{"paste utf8", "\x1B[200~\xD0\xA9\x1B[201~", {"paste[\xD0\xA9]"}},
        Case{"stray paste end", "\x1B[201~a", {"'a'"}}),
    [](const ::testing::TestParamInfo<Case>& param) {
      std::string name = param.param.name;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(KeyParser, HoldsAPrefixUntilTheRestOrTheDelay) {
  KeyParser parser;
  Event e;
  parser.feed("\x1B", 1);
  EXPECT_FALSE(parser.next(e));
  EXPECT_TRUE(parser.waiting());
  parser.feed("[1;", 3);
  EXPECT_FALSE(parser.next(e));
  parser.feed("5C", 2);
  ASSERT_TRUE(parser.next(e));
  EXPECT_EQ(describe(e), k(Key::Right, MOD_CTRL));
  EXPECT_FALSE(parser.waiting());

  // A UTF-8 character split across reads.
  parser.feed("\xE2\x82", 2);
  EXPECT_FALSE(parser.next(e));
  parser.feed("\xAC", 1);
  ASSERT_TRUE(parser.next(e));
  EXPECT_EQ(e.ch, U'\u20AC');
}

TEST(KeyParser, APasteSplitAcrossReadsAndTimeoutsStaysWhole) {
  KeyParser parser;
  Event e;
  const std::string parts[] = {"\x1B[20", "0~line one\r", "\n\x1B[2", "01", "~"};
  std::vector<std::string> got;
  for (const std::string& part : parts) {
    parser.feed(part.data(), part.size());
    while (parser.next(e)) got.push_back(describe(e));
    if (parser.inPaste()) {
      parser.timeout();  // the escape delay passing mid-paste changes nothing
    }
    while (parser.next(e)) got.push_back(describe(e));
  }
  EXPECT_EQ(got, std::vector<std::string>{"paste[line one\n]"});
  EXPECT_FALSE(parser.inPaste());
}

TEST(KeyParser, APasteWhoseEndNeverComesCanBeEnded) {
  KeyParser parser;
  Event e;
  parser.feed("\x1b[200~abc\r\n", 11);
  EXPECT_FALSE(parser.next(e));
  parser.finishPaste();
  ASSERT_TRUE(parser.next(e));
  EXPECT_EQ(describe(e), "paste[abc\n]");
  EXPECT_FALSE(parser.inPaste());
  parser.feed("x", 1);
  ASSERT_TRUE(parser.next(e));
  EXPECT_EQ(describe(e), "'x'");
  parser.finishPaste();  // no paste: nothing happens
  EXPECT_FALSE(parser.next(e));
}

TEST(KeyParser, ARunawayPasteIsBounded) {
  KeyParser parser;
  Event e;
  parser.feed("\x1B[200~", 6);
  const std::string chunk(64 * 1024, 'x');
  for (int i = 0; i < 20; ++i) {
    parser.feed(chunk.data(), chunk.size());
    EXPECT_FALSE(parser.next(e));
  }
  parser.feed("\x1B[201~z", 7);
  ASSERT_TRUE(parser.next(e));
  EXPECT_EQ(e.type, Event::Type::Paste);
  EXPECT_EQ(e.paste.size(), KeyParser::PASTE_LIMIT);
  ASSERT_TRUE(parser.next(e));
  EXPECT_EQ(e.ch, U'z');
}

TEST(KeyParser, AnEndlessSequenceIsDropped) {
  KeyParser parser;
  Event e;
  std::string bytes = "\x1B[";
  bytes.append(200, '1');
  bytes += "~a";
  parser.feed(bytes.data(), bytes.size());
  std::vector<std::string> got;
  while (parser.next(e)) got.push_back(describe(e));
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), "'a'");
  for (const std::string& g : got) {
    EXPECT_EQ(g.find("key"), std::string::npos) << g;  // no key made up from the digits
  }
}

// A single-byte encoding standing in for a terminal that is not UTF-8: byte b is U+0400 + b.
std::size_t decodeSingleByte(const unsigned char* data, std::size_t size, char32_t& ch) {
  if (size == 0) return 0;
  ch = data[0] < 0x80 ? data[0] : 0x0400U + data[0];
  return 1;
}

TEST(KeyParser, TheLocalesEncodingDecodesTextAndPaste) {
  KeyParser parser;
  parser.setDecoder(&decodeSingleByte);
  const std::string bytes = "\xE9\x1B\xC1\x1B[200~\xE9\r\x1B[201~";
  parser.feed(bytes.data(), bytes.size());
  std::vector<std::string> got;
  Event e;
  while (parser.next(e)) got.push_back(describe(e));
  EXPECT_EQ(got, (std::vector<std::string>{"'\xD3\xA9'", "A-'\xD3\x81'", "paste[\xD3\xA9\n]"}));
}

TEST(KeyParser, TheTerminalsOwnSequencesComeFirst) {
  KeyParser parser;
  parser.addSequence("\x1B[11^", Key::F1, MOD_CTRL);
  parser.addSequence("\x1BOw", Key::F9);
  Event e;
  parser.feed("\x1B[11^\x1BOw", 9);
  ASSERT_TRUE(parser.next(e));
  EXPECT_EQ(describe(e), k(Key::F1, MOD_CTRL));
  ASSERT_TRUE(parser.next(e));
  EXPECT_EQ(describe(e), k(Key::F9));
}

// The keys of the terminal's description come from the parser's own table: rxvt's shifted
// Left and its Ctrl+Up, which would otherwise be dropped as unknown, or read as Alt+O and a.
const char* rxvtCapability(const char* name) {
  const std::string wanted = name;
  if (wanted == "kLFT") return "\x1B[d";
  if (wanted == "kUP5") return "\x1BOa";
  return nullptr;
}

TEST(KeyParser, TheDescriptionsKeysAreTakenByCapabilityName) {
  KeyParser parser;
  parser.addTerminfoSequences(&rxvtCapability);
  Event e;
  parser.feed("\x1B[d\x1BOa", 6);
  ASSERT_TRUE(parser.next(e));
  EXPECT_EQ(describe(e), k(Key::Left, MOD_SHIFT));
  ASSERT_TRUE(parser.next(e));
  EXPECT_EQ(describe(e), k(Key::Up, MOD_CTRL));
}

}  // namespace
