// FTN addresses: which texts are addresses, the 16-bit bounds of every field, what the error
// says, the one written form, and the order of SEEN-BY lists.
#include "nodeconfig/ftn_address.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using nodeconfig::formatFtnAddress;
using nodeconfig::FtnAddress;
using nodeconfig::parseFtnAddress;

TEST(FtnAddress, TextsThatAreAddresses) {
  const struct {
    const char* text;
    FtnAddress address;
    const char* written;
  } cases[] = {
      {"2:5020/52", {2, 5020, 52, 0}, "2:5020/52"},
      {"2:5020/52.1", {2, 5020, 52, 1}, "2:5020/52.1"},
      {"2:5020/52.0", {2, 5020, 52, 0}, "2:5020/52"},
      {"1:0/0", {1, 0, 0, 0}, "1:0/0"},
      {"2:5020/52@fidonet", {2, 5020, 52, 0}, "2:5020/52"},
      {"2:5020/52.7@fidonet.org", {2, 5020, 52, 7}, "2:5020/52.7"},
      {"65535:65535/65535.65535", {65535, 65535, 65535, 65535}, "65535:65535/65535.65535"},
      {"002:05020/0052", {2, 5020, 52, 0}, "2:5020/52"},
  };
  for (const auto& c : cases) {
    FtnAddress address{9, 9, 9, 9};
    std::string error;
    ASSERT_TRUE(parseFtnAddress(c.text, address, error)) << c.text << ": " << error;
    EXPECT_EQ(address, c.address) << c.text;
    EXPECT_EQ(formatFtnAddress(address), c.written);
  }
}

TEST(FtnAddress, MalformedTextsAreRefusedWithWhatIsWrong) {
  const struct {
    const char* text;
    const char* error;  // a part of the message
  } cases[] = {
      {"", "has no zone number"},
      {"5020/52", "lacks the \":\" after the zone"},
      {"2:5020", "lacks the \"/\" after the net"},
      {"2:5020/", "has no node number"},
      {"2:/52", "has no net number"},
      {"2:5020/52.", "has no point number"},
      {"0:5020/52", "zone 0 is no zone"},
      {"65536:1/1", "the zone number exceeds 65535"},
      {"2:65536/1", "the net number exceeds 65535"},
      {"2:5020/99999999999999999999", "the node number exceeds 65535"},
      {"2:5020/52.65536", "the point number exceeds 65535"},
      {"2:5020/52 ", "has \" \" after its numbers"},
      {" 2:5020/52", "has no zone number"},
      {"2:5020/52.1.2", "has \".2\" after its numbers"},
      {"2:5020/-52", "has no node number"},
      {"2:5020/+52", "has no node number"},
      {"2:5020/52@", "empty domain"},
      {"2:5020/52x", "has \"x\" after its numbers"},
  };
  for (const auto& c : cases) {
    FtnAddress address{9, 9, 9, 9};
    std::string error;
    EXPECT_FALSE(parseFtnAddress(c.text, address, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
    EXPECT_NE(error.find(std::string("\"") + c.text + "\""), std::string::npos)
        << "the error quotes the text: " << error;
    EXPECT_EQ(address, (FtnAddress{9, 9, 9, 9})) << "left unchanged: " << c.text;
  }
}

TEST(FtnAddress, SortsByZoneNetNodeAndPoint) {
  std::vector<FtnAddress> list = {
      {2, 5020, 52, 1}, {1, 9999, 1, 0}, {2, 5020, 52, 0}, {2, 463, 999, 0}, {2, 5020, 7, 0}};
  std::sort(list.begin(), list.end());
  std::vector<std::string> written;
  for (const auto& a : list) {
    written.push_back(formatFtnAddress(a));
  }
  EXPECT_EQ(written, (std::vector<std::string>{"1:9999/1", "2:463/999", "2:5020/7", "2:5020/52",
                                               "2:5020/52.1"}));
}

}  // namespace
